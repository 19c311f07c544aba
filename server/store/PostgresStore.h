#pragma once

#include "server/store/Store.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The service's records in PostgreSQL, for several instances of the service
// that share one database: the same records and answers as the SQLite
// store. Writes that judge an inbox's state (a token's binding, the
// limits) hold a transaction lock on the inbox, so two instances judge one
// inbox one after the other. A lost connection is dropped and the call
// throws; the next call connects anew.
namespace tolvan::server {

class PostgresStore final : public Store {
public:
    // Connects with the libpq connection string and makes the tables; none
    // and `error` on failure. `connections`: how many calls may run at once.
    static std::unique_ptr<PostgresStore> open(const std::string& connection, std::string* error,
                                               int connections = 8);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;

    // How many calls may run at once.
    int connections() const { return m_capacity; }

    // The digest (saltDigest()) of the salt the client addresses in the
    // records are digested under: `digest`, recorded now, where none is
    // recorded yet; else the one recorded first.
    std::string addressSalt(const std::string& digest);
    PostgresStore& operator=(const PostgresStore&) = delete;

    std::optional<std::string> inboxKey(const std::string& inbox) override;
    Registration registerInbox(const std::string& inbox, const std::string& key, const Client& client,
                               const Quotas& quotas, std::int64_t now) override;
    bool touchInbox(const std::string& inbox, std::int64_t now) override;
    std::optional<Token> token(const std::string& inbox, const std::string& hash) override;
    TokenAdded addToken(const std::string& inbox, const std::string& hash, std::int64_t expiresAt,
                        const std::optional<std::string>& boundTo, const Client& client, const Quotas& quotas,
                        std::int64_t now) override;
    bool revokeToken(const std::string& inbox, const std::string& hash) override;
    Binding bind(const std::string& inbox, const std::string& hash, const std::string& fingerprint,
                 std::int64_t now) override;
    bool takeTime(const std::string& key, std::int64_t time, Signer signer) override;
    Upload addPackage(const Package& package, const std::string& senderFingerprint, const Client& client,
                      const Quotas& quotas, std::int64_t now) override;
    std::optional<Upload> uploadRefusal(const Package& package, const std::string& senderFingerprint,
                                        const Client& client, const Quotas& quotas, std::int64_t now) override;
    bool hasRoomFor(std::int64_t bytes, std::int64_t cap) override;
    // The packages' bytes and the database's, together.
    std::int64_t storedBytes() override;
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
    // PostgreSQL's autovacuum does this work.
    void vacuum() override {}
    std::string integrityCheck() override;

    bool shared() const override { return true; }
    bool takeLease(const std::string& name, const std::string& holder, std::int64_t now,
                   std::int64_t seconds) override;

private:
    struct Connection;
    class Lease;
    PostgresStore(std::string connection, int connections);
    Lease lease();
    void giveBack(std::unique_ptr<Connection> connection);

    std::string m_connection;
    int m_capacity;
    int m_out = 0;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::mutex m_lock;
    std::condition_variable m_returned;
};

} // namespace tolvan::server
