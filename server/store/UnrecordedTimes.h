#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace tolvan::server {

// The signing times a full disk kept out of the ledger of used times. Such
// a (key, time) pair is still taken once: this process remembers it, and a
// small file whose room was taken while the disk had some notes the latest
// such time, so that after a restart no time up to it is taken again. A
// signed request that writes nothing else (a listing, a download) then
// never fails for want of disk, and no replay gets through a restart; the
// price is that, after a restart that follows a full disk, requests signed
// no later than the note are refused as used until their signers' clocks
// pass it (minutes at most: the times a signature may carry are that close
// to the service's clock).
class UnrecordedTimes {
public:
    ~UnrecordedTimes();
    UnrecordedTimes(const UnrecordedTimes&) = delete;
    UnrecordedTimes& operator=(const UnrecordedTimes&) = delete;

    // The note at `path`, made when missing; none and `error` when it can
    // be neither read nor made (the ledger then has no way around a full
    // disk).
    static std::unique_ptr<UnrecordedTimes> open(const std::string& path, std::string* error);

    // False when the pair was taken unrecorded in this run, or its time is
    // no later than the note a run before left.
    bool mayTake(const std::string& key, std::int64_t time) const;
    // Takes the pair beside the ledger: notes its time on the disk first.
    // Throws when the note cannot be written, or when so many pairs wait
    // that their memory must stop growing.
    void take(const std::string& key, std::int64_t time);
    // The pairs taken so in this run and still remembered.
    std::size_t size() const { return m_taken.size(); }

private:
    UnrecordedTimes(int fd, std::int64_t before) : m_fd(fd), m_before(before), m_noted(before) {}

    int m_fd;
    std::int64_t m_before; // the note of the runs before
    std::int64_t m_noted;  // the note now on the disk
    std::set<std::pair<std::int64_t, std::string>> m_taken;
};

} // namespace tolvan::server
