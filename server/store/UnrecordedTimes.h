#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvan::server {

// The signing times of known signers (inbox owners, reviewers) that a full
// disk kept out of the ledger of used times. Such a (key, time) pair is still taken once: this process
// remembers it, and a small file whose room was taken while the disk had
// some notes, for each key, the latest time it took so; after a restart no
// time of that key up to its note is taken again. A key that took nothing
// so is never held back, and the file is written in place, so that it needs
// no room on the full disk.
//
// Memory and the file are bounded: past what they hold, take() refuses,
// one key never taking more than a share of it.
class UnrecordedTimes {
public:
    ~UnrecordedTimes();
    UnrecordedTimes(const UnrecordedTimes&) = delete;
    UnrecordedTimes& operator=(const UnrecordedTimes&) = delete;

    // The notes in the file `name` of `folder` (held open by the caller),
    // the file made when missing (or of an older build); none and `error`
    // when it can be neither read nor made (the ledger then has no way
    // around a full disk). A file that is not what this service writes is
    // set aside ("….bad") with a line in the log, and every key then
    // starts above the latest time the file's last change could have
    // noted. Times noted ahead of `now` by more than `maxSkew` (a clock
    // set back since) are held to `now + maxSkew`.
    static std::unique_ptr<UnrecordedTimes> open(int folder, const std::string& name, std::int64_t now,
                                                 std::int64_t maxSkew, std::string* error);

    // False when the pair was taken unrecorded, or its time is no later than
    // what its key took unrecorded in a run before (or, in this run, than
    // its times long forgotten).
    bool mayTake(const std::string& key, std::int64_t time) const;
    // Takes the pair beside the ledger: notes it on the disk first (synced).
    // Throws Store::DiskFull when the note cannot be written, or when the
    // memory or the file would pass their bound or the key its share.
    void take(const std::string& key, std::int64_t time);
    // The pairs taken so in this run and still remembered one by one.
    std::size_t size() const { return m_count; }

private:
    struct Signer {
        int slot = -1;
        std::int64_t floor = 0; // this time and those before are taken
        std::int64_t noted = 0; // the note of this key in the file
        std::set<std::int64_t> times;
    };
    UnrecordedTimes(int fd, std::int64_t before) : m_fd(fd), m_before(before) {}

    int slotForNewKey();
    void forgetOld(Signer& signer, std::int64_t latest);

    int m_fd;
    std::int64_t m_before; // what a file of an older build held for every key
    std::unordered_map<std::string, Signer> m_signers;
    std::vector<int> m_freeSlots;
    std::size_t m_count = 0;
    std::int64_t m_latest = 0; // the latest time taken or noted
};

} // namespace tolvan::server
