#include "server/store/UnrecordedTimes.h"

#include "server/store/Blobs.h"
#include "server/store/Store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tolvan::server {
namespace {

// The note is one line, a time in 20 digits, at the start of a block that
// was written out when the file was made: writing it again needs no room.
constexpr std::size_t noteBlock = 4096;
constexpr int noteDigits = 20;
// The pairs remembered at most; past them a request fails as it would
// without this.
constexpr std::size_t mostTaken = 200'000;
// Pairs older than this behind the latest time taken can no longer be
// signed with: forgotten. Judged by the times taken, not the clock, so that
// a clock step does not forget early.
constexpr std::int64_t remembered = 3600;

std::string errorText()
{
    return std::strerror(errno);
}

std::string noteText(std::int64_t time)
{
    char text[noteDigits + 2];
    std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(time));
    return std::string(text, noteDigits + 1);
}

bool makeNote(const std::string& path, std::string* error)
{
    const std::string making = path + ".new";
    const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::string block = noteText(0);
    block.resize(noteBlock, '\0');
    bool made = fd >= 0 && ::write(fd, block.data(), block.size()) == ssize_t(block.size()) && ::fsync(fd) == 0;
    if (!made && error)
        *error = making + ": " + errorText();
    if (fd >= 0)
        ::close(fd);
    if (made && ::rename(making.c_str(), path.c_str()) != 0) {
        made = false;
        if (error)
            *error = path + ": " + errorText();
    }
    if (!made) {
        ::unlink(making.c_str());
        return false;
    }
    const std::size_t slash = path.rfind('/');
    syncFolder(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
    return true;
}

} // namespace

UnrecordedTimes::~UnrecordedTimes()
{
    ::close(m_fd);
}

std::unique_ptr<UnrecordedTimes> UnrecordedTimes::open(const std::string& path, std::string* error)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && makeNote(path, error))
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error && error->empty())
            *error = path + ": " + errorText();
        return nullptr;
    }
    char text[noteDigits + 1] = {};
    const ssize_t read = ::pread(fd, text, noteDigits, 0);
    std::int64_t before = 0;
    for (ssize_t i = 0; i < read && text[i] >= '0' && text[i] <= '9'; ++i)
        before = before * 10 + (text[i] - '0');
    return std::unique_ptr<UnrecordedTimes>(new UnrecordedTimes(fd, before));
}

bool UnrecordedTimes::mayTake(const std::string& key, std::int64_t time) const
{
    return time > m_before && !m_taken.contains({time, key});
}

void UnrecordedTimes::take(const std::string& key, std::int64_t time)
{
    if (m_taken.size() >= mostTaken)
        throw Store::DiskFull("disk full, and " + std::to_string(m_taken.size()) + " signing times wait for it");
    if (time > m_noted) {
        const std::string note = noteText(time);
        if (::pwrite(m_fd, note.data(), note.size(), 0) != ssize_t(note.size()) || ::fdatasync(m_fd) != 0)
            throw Store::DiskFull("disk full, and the note of unrecorded signing times failed: " + errorText());
        m_noted = time;
    }
    m_taken.emplace(time, key);
    const std::int64_t latest = m_taken.rbegin()->first;
    m_taken.erase(m_taken.begin(), m_taken.lower_bound({latest - remembered, std::string()}));
}

} // namespace tolvan::server
