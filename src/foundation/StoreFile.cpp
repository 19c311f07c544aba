#include "foundation/StoreFile.h"

#include "foundation/JsonNode.h"
#include "foundation/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tolvan::StoreFile {

namespace {

// The file's top-level value, of the wanted type; absent when nothing stands
// at the path. A dangling link is not a store file: it goes aside too.
std::expected<std::optional<JsonNode>, QString> readValue(const QString& path, JsonNode::Type wanted, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::optional<JsonNode>();
    if (!info.isFile())
        return std::unexpected(QStringLiteral("not a file"));
    if (info.size() > maxBytes)
        return std::unexpected(QStringLiteral("too large"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot be read: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(QStringLiteral("cannot be read: ") + file.errorString());
    qsizetype errorOffset = 0;
    std::optional<JsonNode> document = JsonNode::parse(bytes, &errorOffset);
    if (!document)
        return std::unexpected(QStringLiteral("not JSON: stops at byte ") + QString::number(errorOffset));
    if (document->type != wanted)
        return std::unexpected(wanted == JsonNode::Type::array ? QStringLiteral("not a JSON array")
                                                               : QStringLiteral("not a JSON object"));
    return document;
}

} // namespace

std::expected<std::optional<QJsonObject>, QString> read(const QString& path, qint64 maxBytes)
{
    const auto document = readValue(path, JsonNode::Type::object, maxBytes);
    if (!document)
        return std::unexpected(document.error());
    if (!*document)
        return std::optional<QJsonObject>();
    return std::optional<QJsonObject>((*document)->toValue().toObject());
}

std::expected<std::optional<JsonNode>, QString> readList(const QString& path, qint64 maxBytes)
{
    return readValue(path, JsonNode::Type::array, maxBytes);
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

std::error_code replace(const QString& target, const QByteArray& bytes)
{
    // A short fixed prefix: a temporary name derived from the target's could
    // pass the file-name limit where the target itself does not.
    const auto temporary = PrivateFile::writeTemporary(QFileInfo(target).absolutePath(), ".tolvan-save-", bytes);
    if (!temporary)
        return temporary.error();
    const QByteArray from = QFile::encodeName(*temporary);
    if (::rename(from.constData(), QFile::encodeName(target).constData()) != 0) {
        const std::error_code error(errno, std::system_category());
        ::unlink(from.constData());
        return error;
    }
    return {};
}

} // namespace tolvan::StoreFile
