/*
 * Does the inbox's file work, using POSIX calls where modes or blocking matter. It makes a private
 * recursive copy of a folder, makes or narrows a private folder, renames a folder, reads
 * entries.json and reads a regular file without blocking. Failures come back as text, empty on
 * success, or as an empty optional. No state is kept between calls.
 */
#include "inbox/InboxFiles.h"

#include "exchange/FeedbackPackage.h"
#include "foundation/JsonNode.h"
#include "foundation/LocalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::InboxFiles {

namespace {

QString systemWords()
{
    // errno must still hold the failed call's code, so this has to run before anything else that
    // can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies one regular file into a new file that is 0600 from its creation.
QString copyPrivate(const QString& from, const QString& to)
{
    // Messages name only the file, not its full path.
    const QString name = QFileInfo(from).fileName();
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return name + QStringLiteral(" could not be copied: ") + source.errorString();
    QFile target(to);
    // NewOnly refuses an existing target, and the owner-only permissions apply at creation, before
    // any byte is written.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return name + QStringLiteral(" could not be copied: ") + target.errorString();
    QByteArray chunk;
    // An empty read means either end of file or an error; the check after the loop tells the two
    // apart.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size())
            return name + QStringLiteral(" could not be copied: ") + target.errorString();
    }
    if (source.error() != QFileDevice::NoError)
        return name + QStringLiteral(" could not be copied: ") + source.errorString();
    // A failure anywhere here leaves a partial file at `to`, which is not removed.
    if (!target.flush())
        return name + QStringLiteral(" could not be copied: ") + target.errorString();
    return {};
}

} // namespace

QString copyFolder(const QString& from, const QString& to)
{
    // mkdir fails when `to` exists, so a copy never merges into an existing folder; the umask can
    // only narrow 0700.
    if (::mkdir(QFile::encodeName(to).constData(), 0700) != 0)
        return QStringLiteral("the folder %1 could not be made").arg(QFileInfo(to).fileName());
    // Hidden and System bring in dot files and special files; NoDotAndDotDot leaves out . and ..
    const QFileInfoList list =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : list) {
        const QString target = to + u'/' + info.fileName();
        // This test comes first because isDir and isFile follow links.
        if (info.isSymLink())
            continue;
        // The first failure stops the whole copy and leaves in place what was already copied.
        if (info.isDir()) {
            if (const QString failed = copyFolder(info.absoluteFilePath(), target); !failed.isEmpty())
                return failed;
        } else if (info.isFile()) {
            if (const QString failed = copyPrivate(info.absoluteFilePath(), target); !failed.isEmpty())
                return failed;
        }
    }
    return {};
}

QString makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // mkpath also succeeds when the parent already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("its parent folder could not be made");
    if (::mkdir(native.constData(), 0700) == 0)
        return {};
    if (errno != EEXIST)
        return systemWords();
    // A folder the name links to is taken as the folder, as before.
    struct stat info {};
    // stat follows links, so a link to a folder counts as the folder.
    if (::stat(native.constData(), &info) != 0)
        return systemWords();
    if (!S_ISDIR(info.st_mode))
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    // Made by an older version, or by hand, open to others: only this
    // user's own folder is narrowed.
    if (info.st_uid == ::geteuid() && (info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return systemWords();
    return {};
}

QString rename(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return QStringLiteral("the package folder could not be put in place: ") + systemWords();
    return {};
}

QList<SessionEntry> entries(const QString& folder)
{
    // A missing, oversized or malformed file, a non-array, or any element SessionEntry::read
    // rejects all give an empty list, just as an empty array does.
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

namespace {

// Reads the open file when it is a regular file within the limit; closes it.
std::optional<Regular> readOpened(int fd, qint64 limit)
{
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<Regular> result;
    // A file that is not regular, or is larger than the limit, is refused but still closed below.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        Regular regular;
        regular.modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
        // For example, 1 s and 5 ns give 1'000'000'005.
        regular.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        // For a 10-byte file the buffer holds 11. Reads stop at 10, then end of file, so 10 < 11
        // is accepted and truncated to 10.
        regular.bytes.resize(qsizetype(std::min<qint64>(info.st_size, limit) + 1));
        qsizetype filled = 0;
        bool failed = false;
        while (filled < regular.bytes.size()) {
            const ssize_t got = ::read(fd, regular.bytes.data() + filled, size_t(regular.bytes.size() - filled));
            // An interrupted read is retried; other read errors refuse the file.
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

// O_NONBLOCK: opening a pipe with no writer would otherwise wait for one.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace

std::optional<Regular> readRegular(const QString& path, qint64 limit)
{
    // Links anywhere in the path are followed here; only the checks in readOpened apply.
    return readOpened(::open(QFile::encodeName(path).constData(), readFlags), limit);
}

std::optional<Regular> readRegularIn(const QString& folder, const QString& name, qint64 limit)
{
    const QByteArray native = QFile::encodeName(name);
    // The name must be one path component: empty, slash-bearing, . and .. are refused.
    if (native.isEmpty() || native.contains('/') || native == "." || native == "..")
        return std::nullopt;
    // O_DIRECTORY fails when the folder path is not a directory.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return std::nullopt;
    // O_NOFOLLOW makes the open fail when the final name is a symbolic link. The returned
    // descriptor does not depend on dir, so dir can be closed at once.
    const int fd = ::openat(dir, native.constData(), readFlags | O_NOFOLLOW);
    ::close(dir);
    return readOpened(fd, limit);
}

} // namespace tolvan::InboxFiles
