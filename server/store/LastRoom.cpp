/*
 * Holds one mebibyte of the disk as a file in a folder reached only through its open descriptor.
 * keep() builds the file under a ".new" name, allocating it or else writing zeros. It syncs the
 * file, renames it into place and syncs the folder. kept() judges by the file's size, and
 * release() unlinks it to hand the room back.
 */
#include "server/store/LastRoom.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tolvan::server {

std::optional<std::uint64_t> LastRoom::freeBytes() const
{
    struct statvfs disk {};
    if (::fstatvfs(m_folder, &disk) != 0)
        return std::nullopt;
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

bool LastRoom::kept() const
{
    struct stat info {};
    // A file shorter than `bytes` counts as not kept, so keep() makes it whole again.
    return ::fstatat(m_folder, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
           && std::uint64_t(info.st_size) >= bytes;
}

bool LastRoom::keep(std::string* error)
{
    if (kept())
        return true;
    // Needs twice the file free: with 1 MiB that is 2 MiB, so as much again stays free once it is
    // held. When free space cannot be read, it goes ahead.
    if (const std::optional<std::uint64_t> free = freeBytes(); free && *free < 2 * bytes) {
        if (error)
            *error = std::to_string(*free) + " bytes free";
        return false;
    }
    const std::string making = m_name + ".new";
    const int fd = ::openat(m_folder, making.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int result = fd < 0 ? -1 : ::fallocate(fd, 0, 0, off_t(bytes));
    if (fd >= 0 && result != 0 && errno == EOPNOTSUPP) {
        // A file system without allocation: the bytes written out.
        const std::string zeros(bytes, '\0');
        result = ::write(fd, zeros.data(), zeros.size()) == ssize_t(zeros.size()) ? 0 : -1;
    }
    if (result == 0)
        result = ::fsync(fd);
    // Saved before close() can change errno: it is the reason given when a step before the rename
    // failed.
    const int why = errno;
    if (fd >= 0)
        ::close(fd);
    if (result == 0 && ::renameat(m_folder, making.c_str(), m_folder, m_name.c_str()) == 0) {
        ::fsync(m_folder);
        return true;
    }
    if (error)
        *error = m_name + ": " + std::strerror(result == 0 ? errno : why);
    ::unlinkat(m_folder, making.c_str(), 0);
    return false;
}

bool LastRoom::release()
{
    return ::unlinkat(m_folder, m_name.c_str(), 0) == 0;
}

} // namespace tolvan::server
