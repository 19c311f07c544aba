#include "server/store/Blobs.h"

#include "server/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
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

bool makeFolder(const std::string& path, std::string* error)
{
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0)
            return true;
        if (error)
            *error = path + ": not a writable folder";
        return false;
    }
    if (error)
        *error = path + ": " + lastError().message();
    return false;
}

// Takes the folder's lock: alone, or `shared` with other instances whose
// records are elsewhere. The descriptor, or -1 and the reason.
int lockFolder(const std::string& folder, bool shared, std::string* error)
{
    const std::string path = folder + "/lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
        ::unlink(m_path.c_str());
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
    if (m_lock >= 0)
        ::close(m_lock);
}

std::unique_ptr<FileBlobs> FileBlobs::open(const std::string& dataFolder, std::string* error, bool shared)
{
    auto made = std::make_unique<FileBlobs>();
    FileBlobs& blobs = *made;
    blobs.m_folder = dataFolder;
    blobs.m_tmp = dataFolder + "/tmp";
    blobs.m_packages = dataFolder + "/packages";
    // The lock before anything below is touched: what another instance
    // left in "tmp/" or "packages/" may be its uploads under way.
    if (!makeFolder(dataFolder, error))
        return nullptr;
    blobs.m_lock = lockFolder(dataFolder, shared, error);
    if (blobs.m_lock < 0 || !makeFolder(blobs.m_tmp, error) || !makeFolder(blobs.m_packages, error))
        return nullptr;
    // Bodies that were arriving when the last run ended were never answered.
    // Where other instances share the folder, theirs may be arriving now: a
    // file younger than an hour stays.
    const std::time_t young = std::time(nullptr) - 3600;
    if (DIR* folder = ::opendir(blobs.m_tmp.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            const std::string path = blobs.m_tmp + '/' + name;
            struct stat info {};
            if (name == "." || name == ".." || (shared && ::stat(path.c_str(), &info) == 0 && info.st_mtime > young))
                continue;
            ::unlink(path.c_str());
        }
        ::closedir(folder);
    }
    return made;
}

std::unique_ptr<Incoming> FileBlobs::incomingFile(std::error_code& error, std::shared_ptr<DiskRoom> room) const
{
    auto incoming = std::make_unique<Incoming>();
    std::string pattern = m_tmp + "/body-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return nullptr;
    }
    ::fchmod(fd, 0600);
    incoming->m_fd = fd;
    incoming->m_path = pattern;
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
    const std::string target = path(id);
    if (::rename(incoming.m_path.c_str(), target.c_str()) != 0)
        return lastError();
    ::close(incoming.m_fd);
    incoming.m_fd = -1;
    incoming.m_room.reset();
    if (const std::error_code error = syncFolder(m_packages)) {
        ::unlink(target.c_str());
        return error;
    }
    return {};
}

std::string FileBlobs::path(const std::string& id) const
{
    return m_packages + '/' + id;
}

std::error_code FileBlobs::remove(const std::string& id) const
{
    if (::unlink(path(id).c_str()) != 0 && errno != ENOENT)
        return lastError();
    return syncFolder(m_packages);
}

std::vector<std::pair<std::string, std::int64_t>> FileBlobs::kept() const
{
    std::vector<std::pair<std::string, std::int64_t>> found;
    DIR* folder = ::opendir(m_packages.c_str());
    if (!folder)
        throw std::system_error(lastError(), m_packages);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name != "." && name != ".." && ::stat((m_packages + '/' + name).c_str(), &info) == 0)
            found.emplace_back(name, std::int64_t(info.st_mtime));
    }
    ::closedir(folder);
    return found;
}

std::optional<std::uint64_t> FileBlobs::freeBytes() const
{
    struct statvfs disk {};
    if (::statvfs(m_folder.c_str(), &disk) != 0)
        return std::nullopt;
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

void FileBlobs::keepSpare(std::uint64_t bytes)
{
    std::lock_guard guard(m_spareLock);
    m_spareBytes = bytes;
    struct stat info {};
    m_spareKept = bytes > 0 && ::stat((m_folder + "/spare").c_str(), &info) == 0;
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
        ::unlink(spare.c_str());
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
    const std::string making = spare + ".new";
    const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    if (!error && ::rename(making.c_str(), spare.c_str()) != 0)
        error = lastError();
    if (!error) {
        m_spareKept = true;
        m_spareFailed = false;
        logLine(megabytes + " kept spare for the records in " + spare);
        return;
    }
    ::unlink(making.c_str());
    if (!m_spareFailed)
        logLine("no room kept spare for the records in " + spare + ": " + error.message());
    m_spareFailed = true;
}

std::error_code syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    const int result = ::fsync(fd);
    const std::error_code error = result == 0 ? std::error_code() : lastError();
    ::close(fd);
    return error;
}

} // namespace tolvan::server
