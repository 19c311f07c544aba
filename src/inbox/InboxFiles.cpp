#include "inbox/InboxFiles.h"

#include "exchange/FeedbackPackage.h"
#include "foundation/JsonNode.h"
#include "foundation/LocalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::InboxFiles {

QString copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkdir(to))
        return QStringLiteral("the folder %1 could not be made").arg(QFileInfo(to).fileName());
    const QFileInfoList list =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : list) {
        const QString target = to + u'/' + info.fileName();
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (const QString failed = copyFolder(info.absoluteFilePath(), target); !failed.isEmpty())
                return failed;
        } else if (info.isFile()) {
            QFile file(info.absoluteFilePath());
            if (!file.copy(target))
                return info.fileName() + QStringLiteral(" could not be copied: ") + file.errorString();
        }
    }
    return {};
}

QString rename(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return QStringLiteral("the package folder could not be put in place: ") + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

QList<SessionEntry> entries(const QString& folder)
{
    const auto cap = FeedbackPackage::entriesCap;
    const auto bytes = LocalFile::read(folder + QStringLiteral("/entries.json"), cap.bytes);
    const auto json = bytes ? JsonNode::parse(*bytes, JsonNode::Limits{cap.values}) : std::nullopt;
    QList<SessionEntry> list;
    if (!json || json->type != JsonNode::Type::array)
        return list;
    for (const JsonNode& element : json->elements) {
        std::optional<SessionEntry> entry = SessionEntry::read(element);
        if (!entry)
            return {};
        list.append(std::move(*entry));
    }
    return list;
}

std::optional<Regular> readRegular(const QString& path, qint64 limit)
{
    // O_NONBLOCK: opening a pipe with no writer would otherwise wait for one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<Regular> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        Regular regular;
        regular.modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
        regular.bytes.resize(qsizetype(std::min<qint64>(info.st_size, limit) + 1));
        qsizetype filled = 0;
        bool failed = false;
        while (filled < regular.bytes.size()) {
            const ssize_t got = ::read(fd, regular.bytes.data() + filled, size_t(regular.bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        // The buffer holds one byte more than the file had: a file that grew
        // while it was read fills it and is refused, to be read next time.
        if (!failed && filled < regular.bytes.size()) {
            regular.bytes.truncate(filled);
            result = std::move(regular);
        }
    }
    ::close(fd);
    return result;
}

} // namespace tolvan::InboxFiles
