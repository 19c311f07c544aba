#include "platform/FileSystem.h"

#include "foundation/FileTree.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::FileSystem {
namespace {

std::unexpected<std::error_code> failure(int code)
{
    return std::unexpected(std::error_code(code, std::system_category()));
}

std::unexpected<std::error_code> lastFailure()
{
    return failure(errno);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray child(const QByteArray& folder, const char* name)
{
    return folder + '/' + name;
}

// The folder a path names its item in ("." for a bare name).
QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

constexpr qsizetype temporaryTail = 10;
constexpr QLatin1StringView temporaryMark(".tmp-");

QByteArray randomTail()
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray tail(temporaryTail, Qt::Uninitialized);
    for (char& c : tail)
        c = digits[QRandomGenerator::global()->bounded(36)];
    return tail;
}

// Flushes an open folder. EINVAL: the file system has no way to flush a
// folder, so there is nothing left to wait for.
int syncDescriptorOfFolder(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL)
        return 0;
    return -1;
}

// Closes a descriptor when it goes out of scope. A written file is closed
// by hand instead, where a late write error can still be reported.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the result (a delayed write error shows here).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd);
    }

private:
    int m_fd;
};

class Folder {
public:
    explicit Folder(const QByteArray& path) : m_dir(::opendir(path.constData())) {}
    ~Folder()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool isOpen() const { return m_dir != nullptr; }
    // The next name other than "." and ".."; null at the end or on an error
    // (errno tells which: 0 at the end).
    const char* next()
    {
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(m_dir);
            if (!entry)
                return nullptr;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            return name;
        }
    }

private:
    DIR* m_dir;
};

Result copyBytes(int from, int to)
{
    char buffer[64 * 1024];
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return lastFailure();
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return lastFailure();
            }
            done += put;
        }
    }
}

Result setTimes(const QByteArray& path, const struct stat& source)
{
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return lastFailure();
    return {};
}

// Copies the item at `from` (already lstat'ed) to the new name `to`. `made`
// tells the caller whether `to` was created, so that only our own partial
// copy is ever removed.
Result copyItem(const QByteArray& from, const struct stat& info, const QByteArray& to, bool& made)
{
    made = false;
    if (S_ISDIR(info.st_mode)) {
        // Owner-only while it fills; the source's bits come last.
        if (::mkdir(to.constData(), 0700) != 0)
            return lastFailure();
        made = true;
        // Opened while it is still readable, to set its bits and times and
        // flush it once the children are in.
        Descriptor copy(::open(to.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.get() < 0)
            return lastFailure();
        Folder folder(from);
        if (!folder.isOpen())
            return lastFailure();
        while (const char* name = folder.next()) {
            const QByteArray source = child(from, name);
            struct stat childInfo {};
            if (::lstat(source.constData(), &childInfo) != 0)
                return lastFailure();
            bool childMade = false;
            if (Result copied = copyItem(source, childInfo, child(to, name), childMade); !copied)
                return copied;
        }
        if (errno != 0)
            return lastFailure();
        if (::fchmod(copy.get(), info.st_mode & 07777) != 0)
            return lastFailure();
        // After the children: adding them changed the folder's own time.
        const timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(copy.get(), times) != 0)
            return lastFailure();
        // Flushed to the disk with the rest of the copy, once, by copyTree.
        return {};
    }
    if (S_ISLNK(info.st_mode)) {
        const std::optional<QString> target = readLink(QFile::decodeName(from));
        if (!target)
            return lastFailure();
        if (::symlink(native(*target).constData(), to.constData()) != 0)
            return lastFailure();
        made = true;
        return setTimes(to, info);
    }
    if (!S_ISREG(info.st_mode))
        return {}; // pipes, devices and sockets carry no content to keep
    Descriptor source(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        return lastFailure();
    Descriptor target(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (target.get() < 0)
        return lastFailure();
    made = true;
    if (Result copied = copyBytes(source.get(), target.get()); !copied)
        return copied;
    if (::fchmod(target.get(), info.st_mode & 07777) != 0)
        return lastFailure();
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (::futimens(target.get(), times) != 0)
        return lastFailure();
    // Flushed to the disk with the rest of the copy, once, by copyTree; a
    // late write error still shows at the close.
    if (target.close() != 0)
        return lastFailure();
    return {};
}

Result removeItem(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT ? Result() : lastFailure();
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            return lastFailure();
        return {};
    }
    {
        Folder folder(path);
        if (!folder.isOpen())
            return lastFailure();
        while (const char* name = folder.next()) {
            if (Result removed = removeItem(child(path, name)); !removed)
                return removed;
        }
        if (errno != 0)
            return lastFailure();
    }
    if (::rmdir(path.constData()) != 0 && errno != ENOENT)
        return lastFailure();
    return {};
}

} // namespace

Result move(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    int error = 0;
    // The move is done once the rename is; flushing the two folders only
    // makes it last, so a failure there changes nothing for the caller.
    const auto renamed = [&]() -> Result {
        (void)syncFolder(QFile::decodeName(parentOf(target)));
        if (parentOf(source) != parentOf(target))
            (void)syncFolder(QFile::decodeName(parentOf(source)));
        return {};
    };
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return renamed();
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot promise "no replace" in one call: check,
        // then rename. rename() would also replace an empty folder there.
        struct stat info {};
        if (::lstat(target.constData(), &info) == 0)
            return failure(EEXIST);
        if (::rename(source.constData(), target.constData()) == 0)
            return renamed();
        error = errno;
    }
    if (error != EXDEV)
        return failure(error);
    // copyTree flushes the whole copy: only then may the source go.
    if (Result copied = copyTree(from, to); !copied)
        return copied;
    (void)removeTree(from);
    (void)syncFolder(QFile::decodeName(parentOf(source)));
    return {};
}

Result copyTree(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return lastFailure();
    bool made = false;
    Result copied = copyItem(source, info, target, made);
    // The source may be removed next: every file and folder of the copy,
    // and its own name in its folder, must be on the disk first. One flush
    // of the file system does it in one wait for the disk, where a flush per
    // file waited once per file (a journal commit each on ext4).
    if (copied) {
        Descriptor folder(::open(parentOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0 || ::syncfs(folder.get()) != 0)
            copied = lastFailure();
    }
    if (!copied && made)
        (void)removeItem(target);
    return copied;
}

Result copyFile(const QString& from, const QString& to)
{
    Descriptor source(::open(native(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        return lastFailure();
    struct stat info {};
    if (::fstat(source.get(), &info) != 0)
        return lastFailure();
    if (!S_ISREG(info.st_mode))
        return failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    Descriptor target(::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (target.get() < 0)
        return lastFailure();
    if (Result copied = copyBytes(source.get(), target.get()); !copied)
        return copied;
    if (::fdatasync(target.get()) != 0)
        return lastFailure();
    if (target.close() != 0)
        return lastFailure();
    return {};
}

std::expected<QString, std::error_code> writeTemporary(const QString& path, QByteArrayView bytes)
{
    const QByteArray final = native(path);
    // A file its owner made read-only is not replaced behind their back.
    if (::access(final.constData(), W_OK) != 0 && errno == EACCES)
        return failure(EACCES);
    const QByteArray folder = parentOf(final);
    const QByteArray name = final.mid(final.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temporary = folder + "/." + name + QByteArray(temporaryMark.data(), temporaryMark.size()) + randomTail();
        // The default permissions, as a plain write would give.
        Descriptor file(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return lastFailure();
        }
        const auto abandon = [&](int error) {
            ::unlink(temporary.constData());
            return failure(error);
        };
        const char* data = bytes.data();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t put = ::write(file.get(), data + done, size_t(bytes.size() - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return abandon(errno);
            }
            done += put;
        }
        if (::fdatasync(file.get()) != 0)
            return abandon(errno);
        if (file.close() != 0)
            return abandon(errno);
        return QFile::decodeName(temporary);
    }
    return failure(EEXIST);
}

Result publish(const QString& temporary, const QString& path)
{
    if (::rename(native(temporary).constData(), native(path).constData()) != 0)
        return lastFailure();
    return {};
}

Result syncFolder(const QString& folder)
{
    Descriptor fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return lastFailure();
    if (syncDescriptorOfFolder(fd.get()) != 0)
        return lastFailure();
    return {};
}

Result replaceFile(const QString& path, QByteArrayView bytes)
{
    const std::expected<QString, std::error_code> temporary = writeTemporary(path, bytes);
    if (!temporary)
        return std::unexpected(temporary.error());
    if (Result published = publish(*temporary, path); !published) {
        ::unlink(native(*temporary).constData());
        return published;
    }
    return syncFolder(QFile::decodeName(parentOf(native(path))));
}

bool isTemporaryName(QStringView name)
{
    // "." + a name of at least one character + ".tmp-" + the tail.
    const qsizetype fixed = 1 + temporaryMark.size() + temporaryTail;
    if (name.size() <= fixed || !name.startsWith(u'.'))
        return false;
    const QStringView tail = name.last(temporaryTail);
    if (name.chopped(temporaryTail).last(temporaryMark.size()) != temporaryMark)
        return false;
    return std::all_of(tail.begin(), tail.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
    });
}

Result removeTree(const QString& path)
{
    return FileTree::remove(path);
}

std::optional<QString> readLink(const QString& path)
{
    const QByteArray name = native(path);
    QByteArray buffer(256, Qt::Uninitialized);
    while (true) {
        const ssize_t size = ::readlink(name.constData(), buffer.data(), size_t(buffer.size()));
        if (size < 0)
            return std::nullopt;
        // A full buffer may be a cut destination: grow and read again.
        if (size < buffer.size())
            return QFile::decodeName(buffer.left(size));
        if (buffer.size() >= 1024 * 1024) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 4);
    }
}

Result replaceSymlink(const QString& linkPath, const QString& target)
{
    const QByteArray link = native(linkPath);
    struct stat info {};
    if (::lstat(link.constData(), &info) == 0 && !S_ISLNK(info.st_mode))
        return failure(EEXIST);
    const qsizetype slash = link.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : link.left(slash);
    const QByteArray name = link.mid(slash + 1);
    const QByteArray destination = native(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A hidden name, so readers that list the folder pass over it.
        const QByteArray temporary = folder + "/." + name + '.'
                                     + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        if (::symlink(destination.constData(), temporary.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return lastFailure();
        }
        if (::rename(temporary.constData(), link.constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            return failure(error);
        }
        return {};
    }
    return failure(EEXIST);
}

Result removeSymlink(const QString& path)
{
    const QByteArray name = native(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? Result() : lastFailure();
    if (!S_ISLNK(info.st_mode))
        return failure(EEXIST);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return lastFailure();
    return {};
}

bool isSymlink(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<QDateTime> modified(const QString& path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return std::nullopt;
    const qint64 msecs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

Result setModified(const QString& path, const QDateTime& time)
{
    const qint64 msecs = time.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(msecs / 1000);
    times[1].tv_nsec = long(msecs % 1000) * 1000000;
    if (times[1].tv_nsec < 0) { // before 1970: keep the fraction positive
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000;
    }
    if (::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return lastFailure();
    return {};
}

Result makePath(const QString& path)
{
    const QByteArray full = native(path);
    struct stat info {};
    if (::stat(full.constData(), &info) == 0)
        return S_ISDIR(info.st_mode) ? Result() : failure(ENOTDIR);
    // Each component in turn, so the error names the first one that failed.
    for (qsizetype at = full.indexOf('/', 1);; at = full.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? full : full.left(at);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST)
                return failure(error);
            if (::stat(part.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                return failure(ENOTDIR);
        }
        if (at < 0)
            return {};
    }
}

Result writeFile(const QString& path, QByteArrayView bytes)
{
    const QByteArray name = native(path);
    Descriptor file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return lastFailure();
    const char* data = bytes.data();
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(file.get(), data + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::unlink(name.constData());
            return failure(error);
        }
        done += put;
    }
    if (file.close() != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return failure(error);
    }
    return {};
}

Result makeFolder(const QString& path)
{
    if (::mkdir(native(path).constData(), 0777) != 0)
        return lastFailure();
    return {};
}

} // namespace tolvan::FileSystem
