#include "server/store/Blobs.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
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

} // namespace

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
    }
    return true;
}

std::unique_ptr<FileBlobs> FileBlobs::open(const std::string& dataFolder, std::string* error, bool shared)
{
    auto made = std::make_unique<FileBlobs>();
    FileBlobs& blobs = *made;
    blobs.m_folder = dataFolder;
    blobs.m_tmp = dataFolder + "/tmp";
    blobs.m_packages = dataFolder + "/packages";
    if (!makeFolder(dataFolder, error) || !makeFolder(blobs.m_tmp, error) || !makeFolder(blobs.m_packages, error))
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

std::unique_ptr<Incoming> FileBlobs::incomingFile(std::error_code& error) const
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
