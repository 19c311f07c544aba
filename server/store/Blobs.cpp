#include "server/store/Blobs.h"

#include "server/Log.h"
#include "server/auth/Signature.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tolvan::server {
namespace {

std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

// Makes the folder `name` below the folder `parent` (shown as `shown`) as
// needed and opens it; -1, and the reason, when it is not a folder this
// service can write to.
int openFolder(int parent, const char* name, const std::string& shown, std::string* error)
{
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = shown + ": " + lastError().message();
        return -1;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::faccessat(fd, ".", W_OK | X_OK, 0) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    if (error)
        *error = shown + ": not a writable folder";
    return -1;
}

// Takes the lock of the folder `dir` (shown as `folder`): alone, or `shared`
// with other instances whose records are elsewhere. The descriptor, or -1
// and the reason.
int lockFolder(int dir, const std::string& folder, bool shared, std::string* error)
{
    const std::string path = folder + "/lock";
    const int fd = ::openat(dir, "lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = path + ": " + lastError().message();
        return -1;
    }
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
        return fd;
    const int why = errno;
    // Who holds it: instances that share the folder hold it together.
    const bool heldShared = why == EWOULDBLOCK && !shared && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    if (error) {
        if (why != EWOULDBLOCK)
            *error = path + ": " + std::error_code(why, std::generic_category()).message();
        else if (shared)
            *error = folder + " is in use by a tolvan-mailbox that keeps its records in SQLite there";
        else if (heldShared)
            *error = folder + " is in use by tolvan-mailbox instances that keep their records in PostgreSQL";
        else
            *error = folder + " is in use by another tolvan-mailbox (one instance per data folder; several share "
                              "one with --postgres)";
    }
    return -1;
}

// The names in the folder `dir` other than "." and "..", with what
// fstatat() says of each (those it cannot say anything of left out).
std::vector<std::pair<std::string, struct stat>> entriesOf(int dir)
{
    std::vector<std::pair<std::string, struct stat>> found;
    // Opened anew through `dir`, so that a listing under way elsewhere
    // does not move this one's position.
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = own < 0 ? nullptr : ::fdopendir(own);
    if (!folder) {
        const std::error_code error = lastError();
        if (own >= 0)
            ::close(own);
        throw std::system_error(error, "a folder of the data folder");
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name != "." && name != ".." && ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            found.emplace_back(name, info);
    }
    ::closedir(folder);
    return found;
}

std::error_code syncDescriptor(int fd)
{
    return ::fsync(fd) == 0 ? std::error_code() : lastError();
}

} // namespace

DiskRoom::~DiskRoom()
{
    std::lock_guard guard(m_pool->lock);
    m_pool->promised -= m_left;
}

void DiskRoom::used(std::uint64_t bytes)
{
    std::lock_guard guard(m_pool->lock);
    bytes = std::min(bytes, m_left);
    m_left -= bytes;
    m_pool->promised -= bytes;
}

std::uint64_t DiskRoom::left() const
{
    std::lock_guard guard(m_pool->lock);
    return m_left;
}

std::shared_ptr<DiskRoom> Blobs::reserve(std::uint64_t bytes, std::uint64_t keepFree)
{
    std::lock_guard guard(m_pool->lock);
    // Unknown: the write itself will tell.
    if (const std::optional<std::uint64_t> free = freeBytes();
        free && *free < m_pool->promised + bytes + keepFree + heldBack())
        return nullptr;
    m_pool->promised += bytes;
    return std::shared_ptr<DiskRoom>(new DiskRoom(m_pool, bytes));
}

std::uint64_t Blobs::promised() const
{
    std::lock_guard guard(m_pool->lock);
    return m_pool->promised;
}

Incoming::~Incoming()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlinkat(m_folder, m_name.c_str(), 0);
    }
}

bool Incoming::write(const char* data, std::size_t size)
{
    m_hash.add(data, size);
    m_size += size;
    if (m_fd < 0) {
        m_bytes.append(data, size);
        return true;
    }
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
        if (m_room)
            m_room->used(std::uint64_t(written));
    }
    return true;
}

FileBlobs::~FileBlobs()
{
    for (const int fd : {m_lock, m_tmp, m_packages, m_dir})
        if (fd >= 0)
            ::close(fd);
}

std::unique_ptr<FileBlobs> FileBlobs::open(const std::string& dataFolder, std::string* error, bool shared)
{
    auto made = std::make_unique<FileBlobs>();
    FileBlobs& blobs = *made;
    blobs.m_folder = dataFolder;
    // The lock before anything below is touched: what another instance
    // left in "tmp/" or "packages/" may be its uploads under way.
    blobs.m_dir = openFolder(AT_FDCWD, dataFolder.c_str(), dataFolder, error);
    if (blobs.m_dir < 0)
        return nullptr;
    blobs.m_lock = lockFolder(blobs.m_dir, dataFolder, shared, error);
    if (blobs.m_lock < 0)
        return nullptr;
    blobs.m_tmp = openFolder(blobs.m_dir, "tmp", dataFolder + "/tmp", error);
    blobs.m_packages = blobs.m_tmp < 0 ? -1 : openFolder(blobs.m_dir, "packages", dataFolder + "/packages", error);
    if (blobs.m_packages < 0)
        return nullptr;
    // Bodies that were arriving when the last run ended were never answered.
    // Where other instances share the folder, theirs may be arriving now: a
    // file younger than an hour stays.
    const std::time_t young = std::time(nullptr) - 3600;
    try {
        for (const auto& [name, info] : entriesOf(blobs.m_tmp))
            if (!shared || info.st_mtime <= young)
                ::unlinkat(blobs.m_tmp, name.c_str(), 0);
    } catch (const std::system_error& failure) {
        if (error)
            *error = dataFolder + "/tmp: " + failure.code().message();
        return nullptr;
    }
    return made;
}

std::unique_ptr<Incoming> FileBlobs::incomingFile(std::error_code& error, std::shared_ptr<DiskRoom> room) const
{
    auto incoming = std::make_unique<Incoming>();
    int fd = -1;
    std::string name;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        name = "body-" + randomUuid();
        fd = ::openat(m_tmp, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = lastError();
        return nullptr;
    }
    incoming->m_fd = fd;
    incoming->m_folder = m_tmp;
    incoming->m_name = name;
    if (room && room->left() > 0) {
        // The promised room taken on the disk at once: other processes on
        // it (instances sharing the folder) see it gone, and no write of
        // the body can find the disk full. Where the file system cannot,
        // the promise counts down as the bytes are written.
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(room->left())) == 0) {
            room->used(room->left());
        } else if (errno == ENOSPC || errno == EDQUOT) {
            error = lastError();
            return nullptr; // the file goes with `incoming`
        }
    }
    incoming->m_room = std::move(room);
    return incoming;
}

std::unique_ptr<Incoming> Blobs::incomingMemory()
{
    return std::make_unique<Incoming>();
}

std::error_code FileBlobs::keep(Incoming& incoming, const std::string& id) const
{
    if (incoming.m_fd < 0)
        return std::make_error_code(std::errc::invalid_argument);
    if (::fsync(incoming.m_fd) != 0)
        return lastError();
    if (::renameat(incoming.m_folder, incoming.m_name.c_str(), m_packages, id.c_str()) != 0)
        return lastError();
    ::close(incoming.m_fd);
    incoming.m_fd = -1;
    incoming.m_room.reset();
    if (const std::error_code error = syncDescriptor(m_packages)) {
        ::unlinkat(m_packages, id.c_str(), 0);
        return error;
    }
    return {};
}

int FileBlobs::openPackage(const std::string& id) const
{
    return ::openat(m_packages, id.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

std::error_code FileBlobs::remove(const std::string& id) const
{
    if (::unlinkat(m_packages, id.c_str(), 0) != 0 && errno != ENOENT)
        return lastError();
    return syncDescriptor(m_packages);
}

std::vector<std::pair<std::string, std::int64_t>> FileBlobs::kept() const
{
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (const auto& [name, info] : entriesOf(m_packages))
        found.emplace_back(name, std::int64_t(info.st_mtime));
    return found;
}

std::optional<std::uint64_t> FileBlobs::freeBytes() const
{
    struct statvfs disk {};
    if (::fstatvfs(m_dir, &disk) != 0)
        return std::nullopt;
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

void FileBlobs::keepSpare(std::uint64_t bytes)
{
    std::lock_guard guard(m_spareLock);
    m_spareBytes = bytes;
    struct stat info {};
    m_spareKept = bytes > 0 && ::fstatat(m_dir, "spare", &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void FileBlobs::tendSpare(std::uint64_t keepFree)
{
    const std::optional<std::uint64_t> free = freeBytes();
    std::lock_guard guard(m_spareLock);
    const std::uint64_t spareBytes = m_spareBytes;
    if (spareBytes == 0 || !free)
        return;
    const std::string spare = m_folder + "/spare";
    const std::string megabytes = std::to_string(spareBytes >> 20) + " MB";
    if (m_spareKept) {
        if (*free >= spareBytes)
            return;
        ::unlinkat(m_dir, "spare", 0);
        m_spareKept = false;
        logLine("the disk of " + m_folder + " is all but full (" + std::to_string(*free)
                + " bytes free): the " + megabytes + " kept spare are given to the records, so that packages can "
                "still be listed, fetched and deleted and invites revoked; uploads are refused (no_space) until "
                "the disk has room");
        return;
    }
    // Kept again only once it leaves the uploads their floor, and with a
    // margin, so that it does not come and go with every upload.
    const std::uint64_t promised = this->promised();
    if (*free < promised || *free - promised < keepFree + 2 * spareBytes)
        return;
    const int fd = ::openat(m_dir, "spare.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int result = fd < 0 ? -1 : ::fallocate(fd, 0, 0, off_t(spareBytes));
    if (fd >= 0 && result != 0 && errno == EOPNOTSUPP) {
        // A file system without allocation: the bytes written out.
        static const std::string zeros(1 << 20, '\0');
        result = 0;
        for (std::uint64_t done = 0; result == 0 && done < spareBytes; done += zeros.size())
            result = ::write(fd, zeros.data(), zeros.size()) == ssize_t(zeros.size()) ? 0 : -1;
    }
    std::error_code error = result == 0 ? std::error_code() : lastError();
    if (fd >= 0)
        ::close(fd);
    if (!error && ::renameat(m_dir, "spare.new", m_dir, "spare") != 0)
        error = lastError();
    if (!error) {
        m_spareKept = true;
        m_spareFailed = false;
        logLine(megabytes + " kept spare for the records in " + spare);
        return;
    }
    ::unlinkat(m_dir, "spare.new", 0);
    if (!m_spareFailed)
        logLine("no room kept spare for the records in " + spare + ": " + error.message());
    m_spareFailed = true;
}

std::error_code syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const std::error_code error = syncDescriptor(fd);
    ::close(fd);
    return error;
}

} // namespace tolvan::server
