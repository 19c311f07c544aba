#include "server/store/UnrecordedTimes.h"

#include "server/auth/Signature.h"
#include "server/store/Blobs.h"
#include "server/store/Store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::server {
namespace {

// The file: a header, then slots of a key (32 bytes) and the latest time it
// took unrecorded (8 bytes, this machine's order; 0: a free slot). All of
// it is written out when the file is made: writing a slot again needs no
// room. The header holds a time before which no key takes anything, what
// a file of an older build (one time for every key) left.
constexpr char magic[] = "tolvan unrecorded signing times 2\n";
constexpr std::size_t headerBytes = 64;
constexpr std::size_t everyKeyAt = 48;
constexpr std::size_t keyBytes = 32;
constexpr std::size_t slotBytes = keyBytes + 8;
constexpr std::size_t fileBytes = 64 * 1024; // 1,636 keys
// What an older build's file held: one time in 20 digits and a line feed.
constexpr int oldDigits = 20;

// The pairs remembered at most, and what one key may hold of them: past
// these a request fails as it would without this.
constexpr std::size_t mostTaken = 200'000;
constexpr std::size_t mostPerKey = mostTaken / 16;
// A key's times further than this behind its latest are no longer held one
// by one but folded into its floor: still taken, and out of order only for
// a client whose requests arrive ten minutes apart from their signing.
constexpr std::int64_t heldOneByOne = 600;
// A key whose note lies this far behind the latest time taken can no longer
// sign anything the note would stop (the signing window is minutes): its
// slot is free again. Judged by the times taken, not the clock, so that a
// clock step does not forget early.
constexpr std::int64_t remembered = 3600;

std::string errorText()
{
    return std::strerror(errno);
}

// The 32 bytes a key goes by in the file: itself (every signing key is
// 32 bytes) or its digest.
std::string keyId(const std::string& key)
{
    return key.size() == keyBytes ? key : sha256(key);
}

std::string header(std::int64_t everyKey)
{
    std::string bytes(headerBytes, '\0');
    std::memcpy(bytes.data(), magic, sizeof magic - 1);
    std::memcpy(bytes.data() + everyKeyAt, &everyKey, sizeof everyKey);
    return bytes;
}

bool writeAll(int fd, const std::string& bytes, off_t at)
{
    return ::pwrite(fd, bytes.data(), bytes.size(), at) == ssize_t(bytes.size());
}

bool makeFile(const std::string& path, std::string* error, std::int64_t everyKey = 0)
{
    const std::string making = path + ".new";
    const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::string bytes = header(everyKey);
    bytes.resize(fileBytes, '\0');
    bool made = fd >= 0 && writeAll(fd, bytes, 0) && ::fsync(fd) == 0;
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
    if (fd < 0 && errno == ENOENT && makeFile(path, error))
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (error && error->empty())
            *error = path + ": " + errorText();
        return nullptr;
    }
    std::string bytes(std::size_t(info.st_size), '\0');
    const bool read = ::pread(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    std::int64_t everyKey = 0;
    if (read && bytes.starts_with(magic)) {
        std::memcpy(&everyKey, bytes.data() + everyKeyAt, sizeof everyKey);
    } else {
        // An older build's note, one time for every key: kept in the header
        // of a new file, or where the disk has no room for one, of this one,
        // its rest (written out then) made slots in place.
        for (int i = 0; i < oldDigits && i < int(bytes.size()) && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
            everyKey = everyKey * 10 + (bytes[i] - '0');
        if (makeFile(path, nullptr, everyKey)) {
            ::close(fd);
            return open(path, error);
        }
        std::string fresh = header(everyKey);
        fresh.resize(std::max(bytes.size(), headerBytes), '\0');
        if (!writeAll(fd, fresh, 0) || ::fdatasync(fd) != 0) {
            if (error)
                *error = path + ": " + errorText();
            ::close(fd);
            return nullptr;
        }
        bytes = fresh;
    }
    std::unique_ptr<UnrecordedTimes> times(new UnrecordedTimes(fd, everyKey));
    const std::size_t slots = bytes.size() < headerBytes ? 0 : (bytes.size() - headerBytes) / slotBytes;
    for (std::size_t slot = slots; slot-- > 0;) {
        const char* at = bytes.data() + headerBytes + slot * slotBytes;
        std::int64_t time = 0;
        std::memcpy(&time, at + keyBytes, sizeof time);
        if (time <= 0) {
            times->m_freeSlots.push_back(int(slot));
            continue;
        }
        Signer& signer = times->m_signers[std::string(at, keyBytes)];
        signer.slot = int(slot);
        signer.floor = signer.noted = time;
        times->m_latest = std::max(times->m_latest, time);
    }
    return times;
}

bool UnrecordedTimes::mayTake(const std::string& key, std::int64_t time) const
{
    if (time <= m_before)
        return false;
    const auto found = m_signers.find(keyId(key));
    return found == m_signers.end() || (time > found->second.floor && !found->second.times.contains(time));
}

void UnrecordedTimes::forgetOld(Signer& signer, std::int64_t latest)
{
    while (!signer.times.empty() && *signer.times.begin() < latest - heldOneByOne) {
        signer.floor = std::max(signer.floor, *signer.times.begin());
        signer.times.erase(signer.times.begin());
        --m_count;
    }
}

int UnrecordedTimes::slotForNewKey()
{
    if (m_freeSlots.empty()) {
        for (auto it = m_signers.begin(); it != m_signers.end();) {
            if (it->second.noted < m_latest - remembered) {
                m_count -= it->second.times.size();
                m_freeSlots.push_back(it->second.slot);
                it = m_signers.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (m_freeSlots.empty())
        return -1;
    const int slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    return slot;
}

void UnrecordedTimes::take(const std::string& key, std::int64_t time)
{
    const std::string id = keyId(key);
    auto found = m_signers.find(id);
    if (found == m_signers.end()) {
        const int slot = slotForNewKey();
        if (slot < 0)
            throw Store::DiskFull("disk full, and the note of unrecorded signing times holds "
                                  + std::to_string(m_signers.size()) + " keys of the last hour");
        found = m_signers.emplace(id, Signer{slot, 0, 0, {}}).first;
    }
    Signer& signer = found->second;
    forgetOld(signer, std::max(signer.noted, time));
    if (m_count >= mostTaken)
        for (auto& [other, held] : m_signers)
            forgetOld(held, held.noted);
    if (signer.times.size() >= mostPerKey || m_count >= mostTaken)
        throw Store::DiskFull("disk full, and " + std::to_string(signer.times.size()) + " signing times of this key ("
                              + std::to_string(m_count) + " of all) wait for it");
    if (time > signer.noted) {
        std::string slot = id;
        slot.append(reinterpret_cast<const char*>(&time), sizeof time);
        if (!writeAll(m_fd, slot, off_t(headerBytes + std::size_t(signer.slot) * slotBytes)) || ::fdatasync(m_fd) != 0)
            throw Store::DiskFull("disk full, and the note of unrecorded signing times failed: " + errorText());
        signer.noted = time;
    }
    signer.times.insert(time);
    ++m_count;
    m_latest = std::max(m_latest, time);
}

} // namespace tolvan::server
