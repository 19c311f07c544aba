#pragma once

#include "server/store/LastRoom.h"
#include "server/store/Store.h"
#include "server/store/UnrecordedTimes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// The service's records in SQLite, in one file of the data folder. One
// connection; every call holds one lock, so writes go one after another
// (SQLite's own busy wait covers other processes), and a call returns only
// once its transaction is on the disk (WAL with synchronous=FULL), but for
// the signing times (see Store::takeTime).
//
// A disk full to the last byte: once a write fails for want of room, the
// records take only what frees room (deletes, revocations, with the last
// room kept for them) and the signing times of known signers (inbox owners,
// reviewers), which go beside the ledger (UnrecordedTimes); anything that
// adds, and any stranger's signed request, is refused (DiskFull) before it
// is tried, and the hourly note of an owner's visit is left out. So until
// the disk has room again.
namespace tolvan::server {

class SqliteStore final : public Store {
public:
    struct Opening {
        // The folder the database is in, held open by the caller (the data
        // folder it locked): the files beside the database are reached
        // through it alone, never by its path again. -1: the folder the
        // path names, opened here.
        int folder = -1;
        // How far a signing time may lie from the clock.
        std::int64_t maxSkewSeconds = 300;
    };
    // Opens (or makes) the database at `path`; none and `error` on failure.
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string* error, Opening opening);
    static std::unique_ptr<SqliteStore> open(const std::string& path, std::string* error);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::optional<std::string> inboxKey(const std::string& inbox) override;
    Registration registerInbox(const std::string& inbox, const std::string& key, const Client& client,
                               const Quotas& quotas, std::int64_t now) override;
    bool touchInbox(const std::string& inbox, std::int64_t now) override;
    std::optional<Token> token(const std::string& inbox, const std::string& hash) override;
    TokenAdded addToken(const std::string& inbox, const std::string& hash, std::int64_t expiresAt,
                        const std::optional<std::string>& boundTo, const Client& client, const Quotas& quotas,
                        std::int64_t now) override;
    bool revokeToken(const std::string& inbox, const std::string& hash) override;
    Binding bind(const std::string& inbox, const std::string& hash, const std::string& fingerprint, std::int64_t now) override;
    bool takeTime(const std::string& key, std::int64_t time, Signer signer) override;
    Upload addPackage(const Package& package, const std::string& senderFingerprint, const Client& client,
                      const Quotas& quotas, std::int64_t now) override;
    std::optional<Upload> uploadRefusal(const Package& package, const std::string& senderFingerprint,
                                        const Client& client, const Quotas& quotas, std::int64_t now) override;
    bool hasRoomFor(std::int64_t bytes, std::int64_t cap) override;
    std::int64_t storedBytes() override;
    std::optional<std::uint64_t> recordsBacklog() override;
    std::vector<Package> packages(const std::string& inbox) override;
    std::optional<Package> package(const std::string& inbox, const std::string& id) override;
    bool deletePackage(const std::string& inbox, const std::string& id) override;
    Added addReply(const std::string& inbox, const std::string& to, const std::string& body,
                   const Client& client, const Quotas& quotas, std::int64_t now) override;
    std::vector<Reply> replies(const std::string& inbox, const std::string& to) override;
    bool deleteReply(const std::string& inbox, const std::string& to, const std::string& id) override;
    Added addLink(const std::string& inbox, const std::string& to, const std::string& blob, const Client& client,
                  const Quotas& quotas, std::int64_t now, const std::function<std::string()>& makeId) override;
    std::optional<std::string> link(const std::string& id) override;
    bool addStats(const std::vector<StatsDay>& days, const Client& client, const Quotas& quotas,
                  std::int64_t now) override;
    std::optional<StatsDay> stats(const std::string& day) override;
    Expired expire(const Expiry& expiry) override;
    bool hasPackage(const std::string& id) override;
    void vacuum() override;
    std::string integrityCheck() override;
    // The counts of client addresses and networks (kept under the address
    // salt) the records hold for `day`; -1 when the records hold nothing
    // at all (made at this start).
    std::int64_t addressCountsOn(std::int64_t day);

private:
    std::optional<Upload> refusalLocked(const Package& package, const std::string& senderFingerprint,
                                        const Client& client, const Quotas& quotas, std::int64_t now);
    std::int64_t storedBytesLocked();
    std::optional<Added::Result> recordRefusalLocked(const std::string& inbox, const std::string& to, std::int64_t bytes,
                                                     const Client& client, const Quotas& quotas,
                                                     std::int64_t now);
    SqliteStore(sqlite3* db, int folder, std::string name)
        : m_db(db), m_folder(folder), m_name(std::move(name)), m_room(folder, m_name + "-room")
    {
    }

    // Whether the disk counts as full: from a write that failed for want
    // of room until the disk has room for the last room and more.
    bool fullLocked();
    void noteFull(const char* why);
    // Throws DiskFull while the disk is full: a write that adds must wait.
    void refuseAddingWhileFull(const char* what);
    // Runs `write`, and while the disk is full lets it use the last room.
    template <class Write>
    auto freeing(Write write) -> decltype(write());
    bool touchLocked(const std::string& inbox, std::int64_t now);
    bool recordedTime(const std::string& key, std::int64_t time);

    sqlite3* m_db;
    // The folder of the database, held open, and its name there.
    int m_folder;
    std::string m_name;
    std::mutex m_lock;
    std::unique_ptr<UnrecordedTimes> m_unrecorded;
    LastRoom m_room;
    bool m_full = false;
    bool m_takingUnrecorded = false; // and the log said so
};

} // namespace tolvan::server
