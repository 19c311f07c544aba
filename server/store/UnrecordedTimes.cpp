#include "server/store/UnrecordedTimes.h"

#include "server/Log.h"
#include "server/auth/Signature.h"
#include "server/store/Blobs.h"
#include "server/store/Store.h"

#include <algorithm>
#include <limits>
#include <string_view>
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

// Makes the file `name` in `folder` whole under another name first, so
// that a crash never leaves half of it.
bool makeFile(int folder, const std::string& name, std::string* error, std::int64_t everyKey = 0)
{
    const std::string making = name + ".new";
    const int fd = ::openat(folder, making.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::string bytes = header(everyKey);
    bytes.resize(fileBytes, '\0');
    bool made = fd >= 0 && writeAll(fd, bytes, 0) && ::fsync(fd) == 0;
    if (!made && error)
        *error = making + ": " + errorText();
    if (fd >= 0)
        ::close(fd);
    if (made && ::renameat(folder, making.c_str(), folder, name.c_str()) != 0) {
        made = false;
        if (error)
            *error = name + ": " + errorText();
    }
    if (!made) {
        ::unlinkat(folder, making.c_str(), 0);
        return false;
    }
    ::fsync(folder);
    return true;
}

// What a file holds, as this service writes it: this build's notes, an
// older build's one time for every key, or neither (`why` says what is
// wrong with it).
struct Reading {
    enum { notes, older, foreign } kind = foreign;
    std::string why;
    std::int64_t everyKey = 0;
};

bool allZero(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// `latest`: the latest signing time any request may carry now. A time for
// every key past it is no note: every key would be held back for as long.
Reading judge(const std::string& bytes, std::int64_t latest)
{
    Reading reading;
    if (bytes.starts_with(magic)) {
        if (bytes.size() != fileBytes) {
            reading.why = std::to_string(bytes.size()) + " bytes, not " + std::to_string(fileBytes);
            return reading;
        }
        std::memcpy(&reading.everyKey, bytes.data() + everyKeyAt, sizeof reading.everyKey);
        if (!allZero(std::string_view(bytes).substr(sizeof magic - 1, everyKeyAt - (sizeof magic - 1)))
            || !allZero(std::string_view(bytes).substr(everyKeyAt + 8, headerBytes - everyKeyAt - 8))
            || reading.everyKey < 0 || reading.everyKey > latest) {
            reading.why = reading.everyKey > latest ? "a time for every key ahead of the clock"
                                                    : "a header it never writes";
            return reading;
        }
        std::set<std::string_view> keys;
        const std::size_t slots = (fileBytes - headerBytes) / slotBytes;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::string_view at = std::string_view(bytes).substr(headerBytes + slot * slotBytes, slotBytes);
            std::int64_t time = 0;
            std::memcpy(&time, at.data() + keyBytes, sizeof time);
            const bool fine = time > 0 ? keys.insert(at.substr(0, keyBytes)).second : time == 0 && allZero(at);
            if (!fine) {
                reading.why = "slot " + std::to_string(slot) + " holds what it never writes";
                return reading;
            }
        }
        reading.kind = Reading::notes;
        return reading;
    }
    // An older build's: twenty digits and a line feed, zeros after.
    const bool digits = bytes.size() > std::size_t(oldDigits)
                        && std::all_of(bytes.begin(), bytes.begin() + oldDigits,
                                       [](char c) { return c >= '0' && c <= '9'; })
                        && bytes[oldDigits] == '\n' && allZero(std::string_view(bytes).substr(oldDigits + 1));
    if (!digits) {
        reading.why = bytes.empty() ? std::string("empty") : std::string("neither its notes nor an older build's");
        return reading;
    }
    for (int i = 0; i < oldDigits; ++i) {
        if (reading.everyKey > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
            reading.why = "an older build's time past any clock";
            return reading;
        }
        reading.everyKey = reading.everyKey * 10 + (bytes[std::size_t(i)] - '0');
    }
    if (reading.everyKey > latest) {
        reading.why = "an older build's time for every key ahead of the clock";
        return reading;
    }
    reading.kind = Reading::older;
    return reading;
}

std::string readAll(int fd, std::size_t most, bool* complete)
{
    std::string bytes(most, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *complete = n == 0;
            bytes.resize(got);
            return bytes;
        }
        got += std::size_t(n);
    }
    *complete = true;
    return bytes;
}

} // namespace

UnrecordedTimes::~UnrecordedTimes()
{
    ::close(m_fd);
}

std::unique_ptr<UnrecordedTimes> UnrecordedTimes::open(int folder, const std::string& name, std::int64_t now,
                                                       std::int64_t maxSkew, std::string* error)
{
    const auto failed = [&](int fd) -> std::unique_ptr<UnrecordedTimes> {
        if (error && error->empty())
            *error = name + ": " + errorText();
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    };
    int fd = ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && makeFile(folder, name, error))
        fd = ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return failed(fd);
    // The latest signing time any request may carry now: a note past it
    // was made under a clock set back since, or is no note at all.
    const std::int64_t latest = now + maxSkew;
    bool complete = false;
    // A byte more than the file should hold tells one that holds more.
    std::string bytes = readAll(fd, std::min(fileBytes, std::size_t(info.st_size)) + 1, &complete);
    Reading reading = complete ? judge(bytes, latest) : Reading{Reading::foreign, "unreadable: " + errorText(), 0};
    if (reading.kind == Reading::foreign) {
        // Nothing in it can be believed: every key starts above this start
        // (or above what its last change could have noted, if earlier), so
        // that no request signed before it is taken again; one signed ahead
        // of the clock by a client whose clock runs ahead could be. The
        // file is kept for a look, beside.
        const std::int64_t floor = std::min(std::int64_t(info.st_mtime) + maxSkew, now);
        const std::string aside = name + ".bad";
        ::close(fd);
        const bool setAside = ::renameat(folder, name.c_str(), folder, aside.c_str()) == 0;
        if (setAside && makeFile(folder, name, nullptr, floor)) {
            logLine(name + " is not a note of signing times this service wrote (" + reading.why
                    + "): set aside as " + aside + "; no key takes a signing time up to " + std::to_string(floor)
                    + " (" + std::to_string(now - floor) + " s before this start)");
            return open(folder, name, now, maxSkew, error);
        }
        // No room for a new one: this one, made a note with no key in it
        // in the room it has on the disk (its blocks, which a cut file
        // keeps in part).
        if (setAside)
            ::renameat(folder, aside.c_str(), folder, name.c_str());
        fd = ::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return failed(fd);
        std::string fresh = header(floor);
        const std::size_t held = std::max(bytes.size(), std::size_t(info.st_blocks) * 512);
        fresh.resize(std::clamp(held, headerBytes, fileBytes), '\0');
        if ((bytes.size() > fileBytes && ::ftruncate(fd, off_t(fileBytes)) != 0) || !writeAll(fd, fresh, 0)
            || ::fdatasync(fd) != 0)
            return failed(fd);
        logLine(name + " is not a note of signing times this service wrote (" + reading.why
                + "), and the disk has no room for a new one: made one of "
                + std::to_string((fresh.size() - headerBytes) / slotBytes) + " keys in its place; no key takes a "
                "signing time up to " + std::to_string(floor) + " (" + std::to_string(now - floor)
                + " s before this start)");
        bytes = fresh;
        reading = Reading{Reading::notes, {}, floor};
    } else if (reading.kind == Reading::older) {
        // An older build's note, one time for every key: kept in the header
        // of a new file, or where the disk has no room for one, of this one,
        // its rest (written out then) made slots in place.
        const std::int64_t everyKey = reading.everyKey;
        if (makeFile(folder, name, nullptr, everyKey)) {
            ::close(fd);
            return open(folder, name, now, maxSkew, error);
        }
        std::string fresh = header(everyKey);
        fresh.resize(std::max(bytes.size(), headerBytes), '\0');
        if (!writeAll(fd, fresh, 0) || ::fdatasync(fd) != 0)
            return failed(fd);
        bytes = fresh;
        reading.everyKey = everyKey;
    }
    // Keys' notes ahead of what any request may carry (made under a clock
    // set back since) are held to it, on the disk too: those keys go on
    // once the clock passes it, not hours later.
    std::size_t heldBack = 0;
    const std::size_t slots = (bytes.size() - headerBytes) / slotBytes;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        char* at = bytes.data() + headerBytes + slot * slotBytes + keyBytes;
        std::int64_t time = 0;
        std::memcpy(&time, at, sizeof time);
        if (time > latest) {
            std::memcpy(at, &latest, sizeof latest);
            ++heldBack;
        }
    }
    if (heldBack > 0) {
        const bool written = writeAll(fd, bytes, 0) && ::fdatasync(fd) == 0;
        logLine(name + ": " + std::to_string(heldBack) + " note(s) of signing times lie ahead of the clock by more "
                "than the allowed skew (a clock set back since they were made): held to " + std::to_string(latest)
                + (written ? std::string() : ", in memory alone (" + errorText() + ")"));
    }
    std::unique_ptr<UnrecordedTimes> times(new UnrecordedTimes(fd, reading.everyKey));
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
