#include "server/store/PostgresStore.h"

#include "server/auth/Signature.h"
#include "server/store/Schema.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace tolvan::server {
namespace {

// Raw keys travel as hex text: bytea parameters in text form would need
// escaping of their own.
std::string fromHex(const std::string& hex)
{
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
    return bytes;
}

std::optional<Store::Token> readToken(pqxx::transaction_base& tx, const std::string& inbox, const std::string& hash)
{
    const pqxx::result row =
        tx.exec_params("SELECT expires_at, bound_to FROM tokens WHERE inbox = $1 AND hash = $2", inbox, hash);
    if (row.empty())
        return std::nullopt;
    Store::Token token;
    token.expiresAt = row[0][0].as<std::int64_t>();
    if (!row[0][1].is_null())
        token.boundTo = row[0][1].as<std::string>();
    return token;
}

// Locks are taken in one order everywhere, so that no two transactions
// each hold what the other waits for: first the advisory locks below (an
// inbox, then a client's address and its network, then everything), under
// which a client's daily counts are written; then rows in the order of
// their tables: tokens, links, replies, packages and the package bytes,
// inboxes (the triggers of packages, replies and links come after their
// rows); stats days in the order of the days. The janitor, which removes
// rows of many inboxes at once, first shuts the tables it removes from to
// every other writer, in that order.

// Held until the transaction ends: every instance that judges this inbox's
// state waits for the one before.
void lockInbox(pqxx::transaction_base& tx, const std::string& inbox)
{
    tx.exec_params("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", inbox);
}

// Held until the transaction ends, taken after the inbox's lock where both
// are: every instance that judges this client address's day waits for the
// one before.
void lockAddress(pqxx::transaction_base& tx, const std::string& address)
{
    tx.exec_params("SELECT pg_advisory_xact_lock(hashtextextended('address:' || $1, 0))", address);
}

// The client address's lock, then its network's: every instance that
// judges the share of either waits for the one before.
void lockClient(pqxx::transaction_base& tx, const Store::Client& client)
{
    lockAddress(tx, client.address);
    if (!client.network.empty())
        tx.exec_params("SELECT pg_advisory_xact_lock(hashtextextended('network:' || $1, 0))", client.network);
}

// Held until the transaction ends, taken last: everything the service
// holds is judged by one transaction at a time. A lock of its own rather
// than package_bytes' row, whose lock the janitor takes after a token's.
void lockEverything(pqxx::transaction_base& tx)
{
    tx.exec("SELECT pg_advisory_xact_lock(7355609)");
}

void removeTokenTraces(pqxx::transaction_base& tx, const std::string& inbox, const std::string& hash)
{
    tx.exec_params("DELETE FROM links WHERE inbox = $1 AND to_hash = $2", inbox, hash);
    tx.exec_params("DELETE FROM replies WHERE inbox = $1 AND to_hash = $2", inbox, hash);
}

std::int64_t dailyCount(pqxx::transaction_base& tx, const char* kind, const std::string& subject, std::int64_t day)
{
    const pqxx::result row = tx.exec_params(
        "SELECT count FROM daily_counts WHERE kind = $1 AND subject = $2 AND day = $3", std::string(kind), subject, day);
    return row.empty() ? 0 : row[0][0].as<std::int64_t>();
}

void countToday(pqxx::transaction_base& tx, const char* kind, const std::string& subject, std::int64_t day,
                std::int64_t by = 1)
{
    tx.exec_params("INSERT INTO daily_counts (kind, subject, day, count) VALUES ($1, $2, $3, $4) "
                   "ON CONFLICT (kind, subject, day) DO UPDATE SET count = daily_counts.count + excluded.count",
                   std::string(kind), subject, day, by);
}

// Whether `records` records of `bytes` in all stay within what the
// client's address and its network may store today. Under lockClient()
// where they are written.
bool withinShare(pqxx::transaction_base& tx, const Store::Client& client, std::int64_t bytes,
                 const Store::Quotas& quotas, std::int64_t day, std::int64_t records = 1)
{
    const std::int64_t charge = bytes + records * Store::recordCharge;
    return dailyCount(tx, "bytes", client.address, day) + charge <= quotas.addressBytes
           && (client.network.empty()
               || dailyCount(tx, "network-bytes", client.network, day) + charge <= quotas.networkBytes);
}

void chargeShare(pqxx::transaction_base& tx, const Store::Client& client, std::int64_t bytes, std::int64_t day,
                 std::int64_t records = 1)
{
    const std::int64_t charge = bytes + records * Store::recordCharge;
    countToday(tx, "bytes", client.address, day, charge);
    if (!client.network.empty())
        countToday(tx, "network-bytes", client.network, day, charge);
}

std::int64_t storedBytesIn(pqxx::transaction_base& tx)
{
    const pqxx::result row =
        tx.exec("SELECT (SELECT bytes FROM package_bytes) + pg_database_size(current_database())");
    return row.empty() || row[0][0].is_null() ? 0 : row[0][0].as<std::int64_t>();
}

// The packages an inbox holds, and the bytes of those, its replies and its
// links together.
std::pair<std::int64_t, std::int64_t> heldByInbox(pqxx::transaction_base& tx, const std::string& inbox)
{
    const pqxx::result held = tx.exec_params(
        "SELECT (SELECT count(*) FROM packages WHERE inbox = $1), "
        "(SELECT COALESCE(SUM(bytes), 0) FROM packages WHERE inbox = $1) "
        "+ COALESCE((SELECT record_bytes FROM inboxes WHERE id = $1), 0)",
        inbox);
    return {held[0][0].as<std::int64_t>(), held[0][1].as<std::int64_t>()};
}

// An owner's request keeps the inbox from going idle; written at most once
// an hour, so that most requests write nothing. False when there is no
// such inbox.
bool touch(pqxx::transaction_base& tx, const std::string& inbox, std::int64_t now)
{
    if (!tx.exec_params("UPDATE inboxes SET seen_at = $2 WHERE id = $1 AND COALESCE(seen_at, created_at) < $3 "
                        "RETURNING 1",
                        inbox, now, now - 3600)
             .empty())
        return true;
    // A statement of its own: it sees a removal the update waited for.
    return !tx.exec_params("SELECT 1 FROM inboxes WHERE id = $1", inbox).empty();
}

std::optional<Store::Upload> refusal(pqxx::transaction_base& tx, const Store::Package& package,
                                     const std::string& senderFingerprint, const Store::Client& client,
                                     const Store::Quotas& quotas, std::int64_t now)
{
    const std::int64_t day = now / 86'400;
    if (!package.tokenHash.empty()) {
        const std::optional<Store::Token> token = readToken(tx, package.inbox, package.tokenHash);
        if (!token || !Store::isLive(*token, now))
            return Store::Upload::badToken;
        if (token->boundTo && *token->boundTo != senderFingerprint)
            return Store::Upload::wrongSender;
        const pqxx::result count = tx.exec_params(
            "SELECT count FROM uploads_per_day WHERE inbox = $1 AND token_hash = $2 AND day = $3", package.inbox,
            package.tokenHash, day);
        if (!count.empty() && count[0][0].as<std::int64_t>() >= quotas.dailyPackages)
            return Store::Upload::tooMany;
    } else if (dailyCount(tx, "feedback", senderFingerprint, day) >= quotas.dailyFeedback
               || dailyCount(tx, "feedback-address", client.address, day) >= quotas.dailyFeedback) {
        // Nobody signs the sender key: the client's address counts too.
        return Store::Upload::tooMany;
    }
    if (dailyCount(tx, "address", client.address, day) >= quotas.addressPackages
        || !withinShare(tx, client, package.bytes, quotas, day))
        return Store::Upload::addressLimit;
    const auto [count, bytes] = heldByInbox(tx, package.inbox);
    if (count >= quotas.inboxPackages || bytes + package.bytes > quotas.inboxBytes)
        return Store::Upload::inboxFull;
    if (storedBytesIn(tx) + package.bytes > quotas.storedBytes)
        return Store::Upload::serviceFull;
    return std::nullopt;
}

// Why a reply or a link of `bytes` to the token `to` is not stored now;
// none when it is. Under the inbox's, the address's and the service's locks.
std::optional<Store::Added::Result> recordRefusal(pqxx::transaction_base& tx, const std::string& inbox,
                                                  const std::string& to, std::int64_t bytes,
                                                  const Store::Client& client, const Store::Quotas& quotas,
                                                  std::int64_t now)
{
    lockInbox(tx, inbox);
    if (!readToken(tx, inbox, to))
        return Store::Added::noToken;
    lockClient(tx, client);
    if (dailyCount(tx, "record", client.address, now / 86'400) >= quotas.addressRecords
        || !withinShare(tx, client, bytes, quotas, now / 86'400))
        return Store::Added::addressLimit;
    if (heldByInbox(tx, inbox).second + bytes > quotas.inboxBytes)
        return Store::Added::inboxFull;
    lockEverything(tx);
    if (storedBytesIn(tx) + bytes > quotas.storedBytes)
        return Store::Added::serviceFull;
    return std::nullopt;
}

} // namespace

struct PostgresStore::Connection {
    explicit Connection(const std::string& text) : db(text) {}
    pqxx::connection db;
};

// A connection taken from the pool for one call, handed back at its end;
// one that broke on the way is dropped instead.
class PostgresStore::Lease {
public:
    Lease(PostgresStore& store, std::unique_ptr<Connection> connection)
        : m_store(&store), m_connection(std::move(connection))
    {
    }
    Lease(Lease&& other) noexcept
        : m_store(std::exchange(other.m_store, nullptr)), m_connection(std::move(other.m_connection))
    {
    }
    ~Lease()
    {
        if (m_store)
            m_store->giveBack(std::move(m_connection));
    }
    pqxx::connection& operator*() { return m_connection->db; }

private:
    PostgresStore* m_store;
    std::unique_ptr<Connection> m_connection;
};

PostgresStore::PostgresStore(std::string connection, int connections)
    : m_connection(std::move(connection)), m_capacity(std::max(1, connections))
{
}

PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& connection, std::string* error, int connections)
{
    std::unique_ptr<PostgresStore> store(new PostgresStore(connection, connections));
    try {
        Lease lease = store->lease();
        pqxx::work tx(*lease);
        // Two instances starting at once bring the tables up one after the
        // other: the versions the database has not had yet, in order.
        tx.exec("SELECT pg_advisory_xact_lock(7355608)");
        tx.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        const pqxx::result had = tx.exec("SELECT max(version) FROM schema_version");
        const int version = had[0][0].is_null() ? 0 : had[0][0].as<int>();
        for (const SchemaVersion& next : schemaVersions()) {
            if (next.number <= version)
                continue;
            tx.exec(next.postgres);
            tx.exec_params("INSERT INTO schema_version (version) VALUES ($1)", next.number);
        }
        tx.commit();
    } catch (const std::exception& failure) {
        if (error)
            *error = std::string("PostgreSQL: ") + failure.what();
        return nullptr;
    }
    return store;
}

PostgresStore::Lease PostgresStore::lease()
{
    std::unique_lock lock(m_lock);
    m_returned.wait(lock, [this] { return !m_idle.empty() || m_out < m_capacity; });
    ++m_out;
    if (!m_idle.empty()) {
        std::unique_ptr<Connection> connection = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(connection));
    }
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Connection>(m_connection));
    } catch (...) {
        std::lock_guard again(m_lock);
        --m_out;
        m_returned.notify_one();
        throw;
    }
}

void PostgresStore::giveBack(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(m_lock);
    --m_out;
    if (connection && connection->db.is_open())
        m_idle.push_back(std::move(connection));
    m_returned.notify_one();
}

std::optional<std::string> PostgresStore::inboxKey(const std::string& inbox)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    const pqxx::result row = tx.exec_params("SELECT encode(sign_key, 'hex') FROM inboxes WHERE id = $1", inbox);
    if (row.empty())
        return std::nullopt;
    return fromHex(row[0][0].as<std::string>());
}

Store::Registration PostgresStore::registerInbox(const std::string& inbox, const std::string& key,
                                                const Client& client, const Quotas& quotas, std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    lockClient(tx, client);
    const auto known = [&]() -> std::optional<Registration> {
        const pqxx::result row = tx.exec_params("SELECT encode(sign_key, 'hex') FROM inboxes WHERE id = $1", inbox);
        if (row.empty())
            return std::nullopt;
        if (fromHex(row[0][0].as<std::string>()) != key)
            return Registration::heldByAnother;
        touch(tx, inbox, now);
        tx.commit();
        return Registration::same;
    };
    if (const auto registration = known())
        return *registration;
    const std::int64_t day = now / 86'400;
    if (dailyCount(tx, "inbox", client.address, day) >= quotas.addressInboxes
        || !withinShare(tx, client, 0, quotas, day))
        return Registration::addressLimit;
    const pqxx::result inserted =
        tx.exec_params("INSERT INTO inboxes (id, sign_key, created_at, seen_at) VALUES ($1, decode($2, 'hex'), $3, $3) "
                       "ON CONFLICT (id) DO NOTHING",
                       inbox, toHex(key), now);
    if (inserted.affected_rows() != 1) {
        // Another address registered it meanwhile.
        const auto registration = known();
        return registration ? *registration : Registration::heldByAnother;
    }
    countToday(tx, "inbox", client.address, day);
    chargeShare(tx, client, 0, day);
    tx.commit();
    return Registration::created;
}

std::string PostgresStore::addressSalt(const std::string& digest)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    tx.exec_params("INSERT INTO address_salt (digest) VALUES ($1) ON CONFLICT (one) DO NOTHING", digest);
    const std::string recorded = tx.exec("SELECT digest FROM address_salt")[0][0].as<std::string>();
    tx.commit();
    return recorded;
}

bool PostgresStore::touchInbox(const std::string& inbox, std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    return touch(tx, inbox, now);
}

std::optional<Store::Token> PostgresStore::token(const std::string& inbox, const std::string& hash)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    return readToken(tx, inbox, hash);
}

Store::TokenAdded PostgresStore::addToken(const std::string& inbox, const std::string& hash, std::int64_t expiresAt,
                                          const std::optional<std::string>& boundTo, const Client& client,
                                          const Quotas& quotas, std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    lockInbox(tx, inbox);
    if (readToken(tx, inbox, hash))
        return TokenAdded::exists;
    // Expired unbound tokens wait for the janitor; they hold nothing.
    const pqxx::result live = tx.exec_params(
        "SELECT count(*) FROM tokens WHERE inbox = $1 AND (bound_to IS NOT NULL OR expires_at > $2)", inbox, now);
    if (live[0][0].as<std::int64_t>() >= quotas.inboxTokens)
        return TokenAdded::tooMany;
    lockClient(tx, client);
    const std::int64_t day = now / 86'400;
    if (dailyCount(tx, "record", client.address, day) >= quotas.addressRecords
        || !withinShare(tx, client, 0, quotas, day))
        return TokenAdded::addressLimit;
    const pqxx::result inserted =
        tx.exec_params("INSERT INTO tokens (inbox, hash, expires_at, bound_to, created_at) "
                       "VALUES ($1, $2, $3, NULLIF($4, ''), $5) ON CONFLICT (inbox, hash) DO NOTHING",
                       inbox, hash, expiresAt, boundTo.value_or(std::string()), now);
    if (inserted.affected_rows() != 1)
        return TokenAdded::exists;
    countToday(tx, "record", client.address, day);
    chargeShare(tx, client, 0, day);
    tx.commit();
    return TokenAdded::added;
}

bool PostgresStore::revokeToken(const std::string& inbox, const std::string& hash)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    lockInbox(tx, inbox);
    const pqxx::result removed = tx.exec_params("DELETE FROM tokens WHERE inbox = $1 AND hash = $2", inbox, hash);
    if (removed.affected_rows() == 0)
        return false;
    removeTokenTraces(tx, inbox, hash);
    tx.commit();
    return true;
}

Store::Binding PostgresStore::bind(const std::string& inbox, const std::string& hash, const std::string& fingerprint,
                                   std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    lockInbox(tx, inbox);
    const std::optional<Token> token = readToken(tx, inbox, hash);
    if (!token || !Store::isLive(*token, now))
        return Binding::badToken;
    if (token->boundTo)
        return *token->boundTo == fingerprint ? Binding::bound : Binding::wrongSender;
    tx.exec_params("UPDATE tokens SET bound_to = $1 WHERE inbox = $2 AND hash = $3", fingerprint, inbox, hash);
    tx.commit();
    return Binding::bound;
}

bool PostgresStore::takeTime(const std::string& key, std::int64_t time, Signer)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    // Every signed request takes a time: its commit does not wait for the
    // server's disk. It outlives a crash of this instance; a crash of the
    // database server may forget the last fraction of a second of them.
    tx.exec("SET LOCAL synchronous_commit TO OFF");
    const pqxx::result inserted = tx.exec_params(
        "INSERT INTO used_times (key, time) VALUES (decode($1, 'hex'), $2) ON CONFLICT DO NOTHING", toHex(key), time);
    tx.commit();
    return inserted.affected_rows() == 1;
}

std::optional<Store::Upload> PostgresStore::uploadRefusal(const Package& package,
                                                          const std::string& senderFingerprint,
                                                          const Client& client, const Quotas& quotas,
                                                          std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::read_transaction tx(*lease);
    return refusal(tx, package, senderFingerprint, client, quotas, now);
}

std::int64_t PostgresStore::storedBytes()
{
    Lease lease = this->lease();
    pqxx::read_transaction tx(*lease);
    return storedBytesIn(tx);
}

bool PostgresStore::hasRoomFor(std::int64_t bytes, std::int64_t cap)
{
    return storedBytes() + bytes <= cap;
}

Store::Upload PostgresStore::addPackage(const Package& package, const std::string& senderFingerprint,
                                        const Client& client, const Quotas& quotas, std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    // The inbox's limits, the address's day and everything held, each
    // judged by one instance at a time: in this order everywhere, so no
    // two wait for each other.
    lockInbox(tx, package.inbox);
    lockClient(tx, client);
    lockEverything(tx);
    if (const std::optional<Upload> refused = refusal(tx, package, senderFingerprint, client, quotas, now))
        return *refused;
    const std::int64_t day = now / 86'400;
    if (!package.tokenHash.empty()) {
        tx.exec_params("UPDATE tokens SET bound_to = $1 WHERE inbox = $2 AND hash = $3 AND bound_to IS NULL",
                       senderFingerprint, package.inbox, package.tokenHash);
        tx.exec_params("INSERT INTO uploads_per_day (inbox, token_hash, day, count) VALUES ($1, $2, $3, 1) "
                       "ON CONFLICT (inbox, token_hash, day) DO UPDATE SET count = uploads_per_day.count + 1",
                       package.inbox, package.tokenHash, day);
    } else {
        countToday(tx, "feedback", senderFingerprint, day);
        countToday(tx, "feedback-address", client.address, day);
    }
    countToday(tx, "address", client.address, day);
    chargeShare(tx, client, package.bytes, day);
    const pqxx::result inserted =
        tx.exec_params("INSERT INTO packages (id, inbox, token_hash, sender, bytes, received_at) "
                       "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (id) DO NOTHING",
                       package.id, package.inbox, package.tokenHash, senderFingerprint, package.bytes,
                       package.receivedAt);
    if (inserted.affected_rows() != 1)
        throw std::runtime_error("package id taken twice");
    try {
        tx.commit();
    } catch (const pqxx::in_doubt_error& failure) {
        throw InDoubt(failure.what());
    }
    return Upload::stored;
}

std::vector<Store::Package> PostgresStore::packages(const std::string& inbox)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    const pqxx::result rows = tx.exec_params(
        "SELECT id, token_hash, bytes, received_at FROM packages WHERE inbox = $1 ORDER BY received_at, seq", inbox);
    std::vector<Package> list;
    list.reserve(rows.size());
    for (const pqxx::row& row : rows)
        list.push_back(Package{row[0].as<std::string>(), inbox, row[1].as<std::string>(), row[2].as<std::int64_t>(),
                               row[3].as<std::int64_t>()});
    return list;
}

std::optional<Store::Package> PostgresStore::package(const std::string& inbox, const std::string& id)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    const pqxx::result row = tx.exec_params(
        "SELECT token_hash, bytes, received_at FROM packages WHERE inbox = $1 AND id = $2", inbox, id);
    if (row.empty())
        return std::nullopt;
    return Package{id, inbox, row[0][0].as<std::string>(), row[0][1].as<std::int64_t>(), row[0][2].as<std::int64_t>()};
}

bool PostgresStore::deletePackage(const std::string& inbox, const std::string& id)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    const pqxx::result removed = tx.exec_params("DELETE FROM packages WHERE inbox = $1 AND id = $2", inbox, id);
    tx.commit();
    return removed.affected_rows() > 0;
}

Store::Added PostgresStore::addReply(const std::string& inbox, const std::string& to, const std::string& body,
                                     const Client& client, const Quotas& quotas, std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    if (const auto refused = recordRefusal(tx, inbox, to, std::int64_t(body.size()), client, quotas, now))
        return Added{*refused, {}};
    const std::string id = randomUuid();
    tx.exec_params("INSERT INTO replies (id, inbox, to_hash, body, created_at) VALUES ($1, $2, $3, $4, $5)", id, inbox,
                   to, body, now);
    countToday(tx, "record", client.address, now / 86'400);
    chargeShare(tx, client, std::int64_t(body.size()), now / 86'400);
    tx.commit();
    return Added{Added::stored, id};
}

std::vector<Store::Reply> PostgresStore::replies(const std::string& inbox, const std::string& to)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    const pqxx::result rows = tx.exec_params(
        "SELECT id, body FROM replies WHERE inbox = $1 AND to_hash = $2 ORDER BY created_at, seq", inbox, to);
    std::vector<Reply> list;
    list.reserve(rows.size());
    for (const pqxx::row& row : rows)
        list.push_back(Reply{row[0].as<std::string>(), row[1].as<std::string>()});
    return list;
}

bool PostgresStore::deleteReply(const std::string& inbox, const std::string& to, const std::string& id)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    // A revocation removes the token's replies with the inbox's lock held.
    lockInbox(tx, inbox);
    const pqxx::result removed =
        tx.exec_params("DELETE FROM replies WHERE inbox = $1 AND to_hash = $2 AND id = $3", inbox, to, id);
    tx.commit();
    return removed.affected_rows() > 0;
}

Store::Added PostgresStore::addLink(const std::string& inbox, const std::string& to, const std::string& blob,
                                    const Client& client, const Quotas& quotas, std::int64_t now,
                                    const std::function<std::string()>& makeId)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    if (const auto refused = recordRefusal(tx, inbox, to, std::int64_t(blob.size()), client, quotas, now))
        return Added{*refused, {}};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string id = makeId();
        const pqxx::result inserted =
            tx.exec_params("INSERT INTO links (id, inbox, to_hash, blob, created_at) VALUES ($1, $2, $3, $4, $5) "
                           "ON CONFLICT (id) DO NOTHING",
                           id, inbox, to, blob, now);
        if (inserted.affected_rows() == 1) {
            countToday(tx, "record", client.address, now / 86'400);
            chargeShare(tx, client, std::int64_t(blob.size()), now / 86'400);
            tx.commit();
            return Added{Added::stored, id};
        }
    }
    throw std::runtime_error("no free link id");
}

std::optional<std::string> PostgresStore::link(const std::string& id)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    const pqxx::result row = tx.exec_params("SELECT blob FROM links WHERE id = $1", id);
    if (row.empty())
        return std::nullopt;
    return row[0][0].as<std::string>();
}

bool PostgresStore::addStats(const std::vector<StatsDay>& days, const Client& client, const Quotas& quotas,
                             std::int64_t now)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    lockClient(tx, client);
    std::set<std::string> fresh;
    for (const StatsDay& day : days)
        if (tx.exec_params("SELECT 1 FROM stats_days WHERE day = $1", day.day).empty())
            fresh.insert(day.day);
    const std::int64_t today = now / 86'400, rows = std::int64_t(fresh.size());
    if (rows > 0
        && (dailyCount(tx, "record", client.address, today) + rows > quotas.addressRecords
            || !withinShare(tx, client, 0, quotas, today, rows)))
        return false;
    // Every report takes its days' rows in the order of the days, whatever
    // order it names them in: two reports of the same days never each hold
    // a row the other waits for.
    std::vector<const StatsDay*> ordered;
    ordered.reserve(days.size());
    for (const StatsDay& day : days)
        ordered.push_back(&day);
    std::ranges::sort(ordered, {}, &StatsDay::day);
    for (const StatsDay* day : ordered)
        tx.exec_params("INSERT INTO stats_days (day, reports, shots, areas, chars, tokens, seconds) "
                       "VALUES ($1, 1, $2, $3, $4, $5, $6) ON CONFLICT (day) DO UPDATE SET "
                       "reports = stats_days.reports + 1, shots = stats_days.shots + excluded.shots, "
                       "areas = stats_days.areas + excluded.areas, chars = stats_days.chars + excluded.chars, "
                       "tokens = stats_days.tokens + excluded.tokens, seconds = stats_days.seconds + excluded.seconds",
                       day->day, day->shots, day->areas, day->chars, day->tokens, day->seconds);
    if (rows > 0) {
        countToday(tx, "record", client.address, today, rows);
        chargeShare(tx, client, 0, today, rows);
    }
    tx.commit();
    return true;
}

std::optional<Store::StatsDay> PostgresStore::stats(const std::string& day)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    const pqxx::result row =
        tx.exec_params("SELECT shots, areas, chars, tokens, seconds FROM stats_days WHERE day = $1", day);
    if (row.empty())
        return std::nullopt;
    return StatsDay{day, row[0][0].as<std::int64_t>(), row[0][1].as<std::int64_t>(), row[0][2].as<std::int64_t>(),
                    row[0][3].as<std::int64_t>(), row[0][4].as<std::int64_t>()};
}

Store::Expired PostgresStore::expire(const Expiry& expiry)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    // Its removals take rows of many inboxes in no order of their own (and
    // their triggers the inboxes' rows and the package bytes): while they
    // run, nobody else writes to these tables, which are shut in the order
    // every writer takes them in. Readers go on.
    tx.exec("LOCK TABLE tokens, links, replies, packages, inboxes IN SHARE ROW EXCLUSIVE MODE");
    const pqxx::result gone = tx.exec_params(
        "DELETE FROM tokens WHERE bound_to IS NULL AND expires_at <= $1 RETURNING inbox, hash", expiry.now);
    for (const pqxx::row& row : gone)
        removeTokenTraces(tx, row[0].as<std::string>(), row[1].as<std::string>());
    const pqxx::result old =
        tx.exec_params("DELETE FROM packages WHERE received_at < $1 RETURNING id", expiry.keepUntil);
    Expired expired;
    expired.packages.reserve(old.size());
    for (const pqxx::row& row : old)
        expired.packages.push_back(row[0].as<std::string>());
    tx.exec_params("DELETE FROM replies WHERE created_at < $1", expiry.keepUntil);
    expired.links = tx.exec_params("DELETE FROM links WHERE created_at < $1", expiry.linksUntil).affected_rows();
    // What is left of an inbox without a live token is nothing of worth:
    // its expired tokens went above, with their replies and links. An
    // owner's request that comes meanwhile either touched the inbox first
    // (then its row is not taken) or finds it gone and is told so.
    expired.inboxes = tx.exec_params("DELETE FROM inboxes WHERE id <> $1 AND COALESCE(seen_at, created_at) < $2 "
                                     "AND NOT EXISTS (SELECT 1 FROM tokens WHERE tokens.inbox = inboxes.id) "
                                     "AND NOT EXISTS (SELECT 1 FROM packages WHERE packages.inbox = inboxes.id)",
                                     expiry.keepInbox, expiry.idleUntil)
                          .affected_rows();
    tx.exec_params("DELETE FROM used_times WHERE time < LEAST($1, (SELECT max(time) FROM used_times)) - $2", expiry.now,
                   expiry.timesWindow);
    tx.exec_params("DELETE FROM uploads_per_day WHERE day < $1", expiry.now / 86'400 - 1);
    tx.exec_params("DELETE FROM daily_counts WHERE day < $1", expiry.now / 86'400 - 1);
    // Buckets an earlier version kept here.
    tx.exec("DELETE FROM rate_buckets");
    tx.commit();
    return expired;
}

bool PostgresStore::takeLease(const std::string& name, const std::string& holder, std::int64_t now,
                              std::int64_t seconds)
{
    Lease lease = this->lease();
    pqxx::work tx(*lease);
    const pqxx::result taken = tx.exec_params(
        "INSERT INTO leases AS l (name, holder, until) VALUES ($1, $2, $3) "
        "ON CONFLICT (name) DO UPDATE SET holder = $2, until = $3 "
        "WHERE l.holder = $2 OR l.until <= $4 RETURNING holder",
        name, holder, now + seconds, now);
    tx.commit();
    return !taken.empty();
}

bool PostgresStore::hasPackage(const std::string& id)
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    return !tx.exec_params("SELECT 1 FROM packages WHERE id = $1", id).empty();
}

std::string PostgresStore::integrityCheck()
{
    Lease lease = this->lease();
    pqxx::nontransaction tx(*lease);
    return tx.exec("SELECT 1").empty() ? std::string("no answer") : std::string("ok");
}

} // namespace tolvan::server
