#include "exchange/StoreFile.h"

#include "core/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace tolvan::StoreFile {

std::expected<std::optional<QJsonObject>, QString> read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::optional<QJsonObject>();
    if (!QFileInfo(path).isFile())
        return std::unexpected(QStringLiteral("not a file"));
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot be read: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("cannot be read: ") + file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("not JSON: ") + error.errorString() + QStringLiteral(" at byte ")
                               + QString::number(error.offset));
    if (!document.isObject())
        return std::unexpected(QStringLiteral("not a JSON object"));
    return std::optional<QJsonObject>(document.object());
}

std::expected<QString, std::error_code> moveAside(const QString& path, const QDateTime& now)
{
    const QByteArray from = QFile::encodeName(path);
    const QString base = path + QStringLiteral(".unreadable-") + now.toLocalTime().toString(u"yyyyMMdd-HHmmss");
    QString aside = base;
    int error = EEXIST;
    for (int attempt = 2; attempt < 100 && error == EEXIST; ++attempt) {
        // renameat2 with RENAME_NOREPLACE: an older file set aside in the
        // same second is never overwritten.
        const QByteArray to = QFile::encodeName(aside);
        error = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        // A file system without that flag: look, then rename. A dangling
        // link counts as taken too, or the rename would replace it.
        if (error == EINVAL) {
            const QFileInfo taken(aside);
            error = taken.exists() || taken.isSymLink() ? EEXIST
                : ::rename(from.constData(), to.constData()) == 0 ? 0
                                                                   : errno;
        }
        if (error == EEXIST)
            aside = base + u'-' + QString::number(attempt);
    }
    if (error != 0)
        return std::unexpected(std::error_code(error, std::system_category()));
    return aside;
}

bool setAside(const QString& path, const QString& reason, const QDateTime& now)
{
    const QString name = QFileInfo(path).fileName();
    const auto aside = moveAside(path, now);
    if (!aside) {
        Log::write(Log::Level::error, Log::Category::output,
                   QStringLiteral("%1 unreadable (%2) and not moved aside (%3): left as it is, changes are not saved")
                       .arg(name, reason, Log::errorText(aside.error())));
        return false;
    }
    Log::write(Log::Level::error, Log::Category::output,
               QStringLiteral("%1 unreadable (%2): kept as %3, starting anew")
                   .arg(name, reason, QFileInfo(*aside).fileName()));
    return true;
}

} // namespace tolvan::StoreFile
