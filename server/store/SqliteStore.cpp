/*
 * Keeps the service's records in one SQLite file and answers every store call from it, each public
 * method taking m_lock for its whole run; the helpers named Locked expect that lock already held.
 * Writes that add records first check daily quotas kept in daily_counts, by kind, subject and UTC
 * day, and the inbox and service caps, then write and charge inside one BEGIN IMMEDIATE
 * transaction, so a refusal or throw rolls everything back. A full disk is tracked in m_full:
 * noteFull sets it, fullLocked clears it once free space returns, and refuseAddingWhileFull turns
 * adding writes away while it is set. Deletes and revocations go through freeing, which retries
 * after a checkpoint and then after giving up the kept last room; signing times go into
 * used_times, or into the UnrecordedTimes note while the disk is full.
 */
#include "server/store/SqliteStore.h"

#include "server/store/Schema.h"

#include "server/Log.h"
#include "server/auth/Signature.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>

namespace tolvan::server {
namespace {

// One prepared statement, bound by position from 1, finalized when dropped.
class Statement {
public:
    // Passing -1 lets SQLite read the SQL up to its terminating NUL; a statement that fails to
    // prepare throws from the constructor, so no object exists and nothing is finalized for it.
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    // sqlite3_finalize on a null handle does nothing, so this is harmless even if preparing left
    // no statement.
    ~Statement() { sqlite3_finalize(m_statement); }
    // Copying is removed so exactly one object finalizes each prepared statement.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Each bind takes the next position, starting at 1 from m_index 0, so calls must follow the
    // order of the ? marks; SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be
    // gone before step.
    Statement& bind(const std::string& text)
    {
        sqlite3_bind_text(m_statement, ++m_index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Bound as a BLOB, not TEXT: SQLite never finds a TEXT value equal to a BLOB, so columns
    // written with bindBlob (sign_key, used_times.key) must be searched with bindBlob too.
    Statement& bindBlob(const std::string& bytes)
    {
        sqlite3_bind_blob(m_statement, ++m_index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, ++m_index, value);
        return *this;
    }
    // An empty optional binds SQL NULL, as tokens.bound_to holds for a token no sender has taken
    // yet.
    Statement& bind(const std::optional<std::string>& text)
    {
        if (text)
            return bind(*text);
        sqlite3_bind_null(m_statement, ++m_index);
        return *this;
    }
    // True while there is a row; throws on errors other than a constraint.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        // Extended result codes carry the primary code in the low byte, e.g.
        // SQLITE_CONSTRAINT_UNIQUE 2067 & 0xff gives SQLITE_CONSTRAINT 19; a constraint failure is
        // noted, not thrown, so callers must ask failedConstraint after step.
        if ((result & 0xff) == SQLITE_CONSTRAINT) {
            m_constraint = true;
            return false;
        }
        const std::string message = std::string("SQLite: ") + sqlite3_errmsg(sqlite3_db_handle(m_statement));
        // A full disk becomes Store::DiskFull, which the store catches apart from other errors to
        // mark itself full and to retry deletes.
        if ((result & 0xff) == SQLITE_FULL)
            throw Store::DiskFull(message);
        throw std::runtime_error(message);
    }
    bool failedConstraint() const { return m_constraint; }
    // Read through sqlite3_column_blob so the bytes come back whole, zero bytes included, whatever
    // the column's type; a NULL gives an empty string, so use isNull to tell the two apart.
    std::string text(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return data ? std::string(data, std::size_t(sqlite3_column_bytes(m_statement, column))) : std::string();
    }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3_stmt* m_statement = nullptr;
    // Counts the parameters bound so far and is never reset, so each Statement is bound once for
    // one execution.
    int m_index = 0;
    // Set only by step, for a statement whose last step failed a constraint.
    bool m_constraint = false;
};

// Runs SQL with no parameters, possibly several statements at once (a schema version's text); the
// error message SQLite allocates is freed here before the throw.
void execute(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message); result != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        if ((result & 0xff) == SQLITE_FULL)
            throw Store::DiskFull("SQLite: " + text);
        throw std::runtime_error("SQLite: " + text);
    }
}

// A write transaction taken at once (no upgrade from reading to writing that
// could fail half-way), rolled back unless committed.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at the start, waiting up to the busy timeout set in
    // open.
    explicit Transaction(sqlite3* db) : m_db(db) { execute(db, "BEGIN IMMEDIATE"); }
    // Any return or throw before commit undoes the transaction's writes, which is how every early
    // refusal inside one leaves nothing behind; the rollback's own result is ignored.
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        // m_done is set only after COMMIT succeeds, so a COMMIT that throws still leaves the
        // rollback to the destructor.
        execute(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

// Commits made while it lives do not wait for the disk (WAL with
// synchronous=NORMAL): they outlive a crash of the process, being in the
// system's cache, and reach the disk with the next commit that waits or the
// next checkpoint; only a loss of power before then forgets them.
class UnsyncedCommits {
public:
    // The destructor puts back synchronous = FULL, the mode open sets for every other commit; its
    // result is not checked.
    explicit UnsyncedCommits(sqlite3* db) : m_db(db) { execute(db, "PRAGMA synchronous = NORMAL"); }
    ~UnsyncedCommits() { sqlite3_exec(m_db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr); }
    UnsyncedCommits(const UnsyncedCommits&) = delete;
    UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;

private:
    sqlite3* m_db;
};

// Finds a token by inbox and hash with no check of its expiry; boundTo stays empty when bound_to
// is NULL.
std::optional<Store::Token> readToken(sqlite3* db, const std::string& inbox, const std::string& hash)
{
    Statement select(db, "SELECT expires_at, bound_to FROM tokens WHERE inbox = ? AND hash = ?");
    select.bind(inbox).bind(hash);
    if (!select.step())
        return std::nullopt;
    Store::Token token;
    token.expiresAt = select.integer(0);
    if (!select.isNull(1))
        token.boundTo = select.text(1);
    return token;
}

// Today's count of `kind` for `subject` (a feedback sender, a client address).
std::int64_t dailyCount(sqlite3* db, const char* kind, const std::string& subject, std::int64_t day)
{
    // A subject with no row for that day counts as zero.
    Statement select(db, "SELECT count FROM daily_counts WHERE kind = ? AND subject = ? AND day = ?");
    select.bind(std::string(kind)).bind(subject).bind(day);
    return select.step() ? select.integer(0) : 0;
}

void countToday(sqlite3* db, const char* kind, const std::string& subject, std::int64_t day, std::int64_t by = 1)
{
    // The first count of the day inserts `by`; later ones add `by` to the row's count through the
    // upsert.
    Statement count(db, "INSERT INTO daily_counts (kind, subject, day, count) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (kind, subject, day) DO UPDATE SET count = count + excluded.count");
    count.bind(std::string(kind)).bind(subject).bind(day).bind(by).step();
}

// Whether `records` records of `bytes` in all stay within what the
// client's address and its network may store today.
bool withinShare(sqlite3* db, const Store::Client& client, std::int64_t bytes, const Store::Quotas& quotas,
                 std::int64_t day, std::int64_t records = 1)
{
    // The charge is the bytes plus a fixed recordCharge per record, e.g. 1000 bytes in 2 records
    // costs 1000 + 2 * recordCharge; the network total is checked only when the client has a
    // network.
    const std::int64_t charge = bytes + records * Store::recordCharge;
    return dailyCount(db, "bytes", client.address, day) + charge <= quotas.addressBytes
           && (client.network.empty()
               || dailyCount(db, "network-bytes", client.network, day) + charge <= quotas.networkBytes);
}

void chargeShare(sqlite3* db, const Store::Client& client, std::int64_t bytes, std::int64_t day,
                 std::int64_t records = 1)
{
    // Counts the same charge withinShare checked, so what is let in is what is counted against the
    // day.
    const std::int64_t charge = bytes + records * Store::recordCharge;
    countToday(db, "bytes", client.address, day, charge);
    if (!client.network.empty())
        countToday(db, "network-bytes", client.network, day, charge);
}

// Removes the links and replies addressed to a token; the caller removes the token itself.
void removeTokenTraces(sqlite3* db, const std::string& inbox, const std::string& hash)
{
    Statement links(db, "DELETE FROM links WHERE inbox = ? AND to_hash = ?");
    links.bind(inbox).bind(hash).step();
    Statement replies(db, "DELETE FROM replies WHERE inbox = ? AND to_hash = ?");
    replies.bind(inbox).bind(hash).step();
}

// The packages an inbox holds, and the bytes of those, its replies and its
// links together.
std::pair<std::int64_t, std::int64_t> heldByInbox(sqlite3* db, const std::string& inbox)
{
    // ?1 names the one parameter three times, so a single bind serves all; total() gives 0.0 for
    // an inbox with no packages, cast to integer, and coalesce gives 0 for an inbox with no row.
    Statement held(db, "SELECT (SELECT count(*) FROM packages WHERE inbox = ?1), "
                       "CAST((SELECT total(bytes) FROM packages WHERE inbox = ?1) AS INTEGER) "
                       "+ coalesce((SELECT record_bytes FROM inboxes WHERE id = ?1), 0)");
    held.bind(inbox);
    return held.step() ? std::pair{held.integer(0), held.integer(1)} : std::pair<std::int64_t, std::int64_t>{0, 0};
}

// Lets the log restart from its beginning with the next write, in the room
// it has: what it holds goes into the database (whose pages a delete does
// not add to). Quietly not where a reader or the disk stops it.
void checkpoint(sqlite3* db)
{
    // A passive checkpoint waits for no reader or writer, and its result is not used, so it may
    // move all, some or none of the log.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

} // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string* error)
{
    // Opens with a default Opening.
    return open(path, error, Opening{});
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::string& path, std::string* error, Opening opening)
{
    // Splits the path into the file's name and its folder, e.g. "data/tolvan.db" gives "tolvan.db"
    // and "data/", and a bare "tolvan.db" gives the folder ".".
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderPath = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    // A given folder descriptor is duplicated, close-on-exec, so the store owns its own copy and
    // closes it in its destructor without touching the caller's.
    const int folder = opening.folder >= 0 ? ::fcntl(opening.folder, F_DUPFD_CLOEXEC, 0)
                                           : ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        if (error)
            *error = folderPath + ": " + std::strerror(errno);
        return nullptr;
    }
    // The records are the service's alone, whatever umask it was started
    // with; SQLite gives the files beside the database the database's mode.
    if (const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // The log and shared-memory files get the same mode when they already exist; errors, such as
    // their absence, are ignored.
    for (const char* beside : {"-wal", "-shm"})
        ::fchmodat(folder, (name + beside).c_str(), 0600, 0);
    sqlite3* db = nullptr;
    // NOMUTEX leaves the connection without SQLite's own locking; the store's m_lock keeps calls
    // on the connection one at a time.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite may return a handle even when opening fails; it is closed here, and closing a
        // null handle does nothing.
        if (error)
            *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        ::close(folder);
        return nullptr;
    }
    // From here the store owns the connection and the folder descriptor, so each later return of
    // nullptr frees both through the destructor.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db, folder, name));
    const std::int64_t now = std::time(nullptr);
    std::string noteError;
    // The note of signing times lives beside the database as its name plus "-unrecorded", in the
    // same folder; failing to open it is only logged, and takeTime then refuses signed requests
    // while the disk is full.
    store->m_unrecorded = UnrecordedTimes::open(folder, name + "-unrecorded", now, opening.maxSkewSeconds, &noteError);
    if (!store->m_unrecorded)
        logLine("no note for signing times a full disk keeps out of the records (" + noteError
                + "): while the disk is full, signed requests fail");
    if (std::string roomError; !store->m_room.keep(&roomError))
        logLine("no last room kept for deletes and revocations on a full disk (" + roomError
                + "): once the disk is full they go on only while the records' own files have room");
    // Started on a full disk, it is full until it shows room.
    if (const std::optional<std::uint64_t> free = store->m_room.freeBytes(); free && *free < 4 * LastRoom::bytes)
        store->m_full = true;
    // Any failure while setting up the connection or the tables gives nullptr and the message, and
    // destroys the half-made store.
    try {
        // Another process (a backup, sqlite3 at a prompt) may hold the lock
        // for a moment: wait for it rather than fail.
        sqlite3_busy_timeout(db, 5000);
        // Set before the first table, so that deleting gives pages back;
        // only where it is not set, as setting it writes (and a start on a
        // full disk must write nothing).
        const bool incremental = [db] {
            Statement mode(db, "PRAGMA auto_vacuum");
            return mode.step() && mode.integer(0) == 2;
        }();
        if (!incremental)
            execute(db, "PRAGMA auto_vacuum = INCREMENTAL");
        // Write-ahead logging is what the checkpoints, the persisted log and the synchronous =
        // NORMAL commits of UnsyncedCommits rely on.
        execute(db, "PRAGMA journal_mode = WAL");
        // The files beside the database stay when it closes: a start on a
        // full disk then finds the room they need, and the log's room is
        // room for the next writes.
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        // Every commit waits for the disk except those made while an UnsyncedCommits lives.
        execute(db, "PRAGMA synchronous = FULL");
        execute(db, "PRAGMA foreign_keys = ON");
        // The tables as this build knows them: the versions the file has
        // not had yet, each with its number, in one transaction.
        const int had = [db] {
            // user_version holds the number of the last version applied; a new file reports 0, so
            // every version applies.
            Statement version(db, "PRAGMA user_version");
            return version.step() ? int(version.integer(0)) : 0;
        }();
        // Versions apply in the order schemaVersions lists them, those at or below the file's
        // number are skipped, and each has its own transaction, so a failure leaves the file at
        // the last version committed and the next open goes on from there.
        for (const SchemaVersion& next : schemaVersions()) {
            if (next.number <= had)
                continue;
            Transaction transaction(db);
            execute(db, next.sqlite);
            // Written in the same transaction as the version's statements, so the number and the
            // tables change together or not at all.
            execute(db, ("PRAGMA user_version = " + std::to_string(next.number)).c_str());
            transaction.commit();
        }
    } catch (const std::exception& failure) {
        if (error)
            *error = path + ": " + failure.what();
        return nullptr;
    }
    // SQLite opened its files by their path, and holds them open from its
    // first reading on: they must be the given folder's, not those of
    // whatever the path named by then.
    struct stat byPath {}, inFolder {};
    // The file the path names now and the name in the held folder must be the same device and
    // inode, or the store is refused.
    if (::stat(path.c_str(), &byPath) != 0
        || ::fstatat(folder, name.c_str(), &inFolder, 0) != 0
        || byPath.st_dev != inFolder.st_dev || byPath.st_ino != inFolder.st_ino) {
        if (error)
            *error = path + ": not in the data folder it was opened in (the folder moved while it started)";
        return nullptr;
    }
    return store;
}

SqliteStore::~SqliteStore()
{
    // Closes the connection, its statements already finalized, then the folder descriptor the
    // store owns.
    sqlite3_close(m_db);
    ::close(m_folder);
}

// Gives the inbox's signing key as stored bytes, or nothing for an unknown inbox.
std::optional<std::string> SqliteStore::inboxKey(const std::string& inbox)
{
    std::lock_guard lock(m_lock);
    Statement select(m_db, "SELECT sign_key FROM inboxes WHERE id = ?");
    select.bind(inbox);
    if (!select.step())
        return std::nullopt;
    return select.text(0);
}

// A new inbox is checked against the address's inboxes for the day and its share for one record,
// then refused while full, then written and counted; the address limit is reported before a full
// disk. An existing inbox with the same key is touched after the transaction block closes, so that
// block writes nothing in that case.
Store::Registration SqliteStore::registerInbox(const std::string& inbox, const std::string& key,
                                              const Client& client, const Quotas& quotas, std::int64_t now)
{
    std::lock_guard lock(m_lock);
    {
        Transaction transaction(m_db);
        Statement select(m_db, "SELECT sign_key FROM inboxes WHERE id = ?");
        select.bind(inbox);
        if (!select.step()) {
            // Days are whole UTC days since the epoch, e.g. now 172800 is day 2.
            const std::int64_t day = now / 86'400;
            if (dailyCount(m_db, "inbox", client.address, day) >= quotas.addressInboxes
                || !withinShare(m_db, client, 0, quotas, day))
                return Registration::addressLimit;
            // Throws DiskFull, and the transaction rolls back unwritten.
            refuseAddingWhileFull("no new inbox");
            Statement insert(m_db, "INSERT INTO inboxes (id, sign_key, created_at, seen_at) VALUES (?, ?, ?, ?)");
            insert.bind(inbox).bindBlob(key).bind(now).bind(now).step();
            countToday(m_db, "inbox", client.address, day);
            chargeShare(m_db, client, 0, day);
            transaction.commit();
            return Registration::created;
        }
        // A different key leaves the inbox as it is; the transaction ends with nothing written.
        if (select.text(0) != key)
            return Registration::heldByAnother;
    }
    touchLocked(inbox, now);
    return Registration::same;
}

bool SqliteStore::touchInbox(const std::string& inbox, std::int64_t now)
{
    std::lock_guard lock(m_lock);
    return touchLocked(inbox, now);
}

// An owner's request keeps the inbox from going idle; written at most once
// an hour, so that most requests write nothing, and left out while the disk
// is full (an inbox goes idle only after many days). False when there is
// no such inbox.
bool SqliteStore::touchLocked(const std::string& inbox, std::int64_t now)
{
    if (!fullLocked()) {
        try {
            // Writes only when the inbox was last seen more than an hour ago, e.g. seen at 10000
            // and now 13000: 10000 < 9400 fails, nothing is written, and the select below still
            // finds the inbox.
            Statement update(m_db, "UPDATE inboxes SET seen_at = ? WHERE id = ? AND coalesce(seen_at, created_at) < ?");
            update.bind(now).bind(inbox).bind(now - 3600).step();
            // A changed row proves the inbox exists, so the select is skipped.
            if (sqlite3_changes(m_db) > 0)
                return true;
        } catch (const DiskFull& full) {
            // The full disk is noted and the touch dropped; the inbox's existence is still
            // answered below.
            noteFull(full.what());
        }
    }
    Statement select(m_db, "SELECT 1 FROM inboxes WHERE id = ?");
    select.bind(inbox);
    return select.step();
}

// Only a store already marked full asks for free space; once there is at least four times
// LastRoom::bytes it keeps the last room again and clears the mark. Unknown free space counts as
// still full.
bool SqliteStore::fullLocked()
{
    if (!m_full)
        return false;
    const std::optional<std::uint64_t> free = m_room.freeBytes();
    if (!free || *free < 4 * LastRoom::bytes)
        return true;
    std::string error;
    const bool roomKept = m_room.keep(&error);
    m_full = false;
    // Shifting by 20 gives the free space in MiB for the log line.
    logLine("the records' disk has room again (" + std::to_string(*free >> 20) + " MB free): the records take "
            "every write again" + (roomKept ? std::string(", and the last room is kept")
                                             : ", but the last room is not kept (" + error + ")"));
    return false;
}

void SqliteStore::noteFull(const char* why)
{
    // Only the first DiskFull after room logs; later ones find the mark already set.
    if (m_full)
        return;
    m_full = true;
    logLine(std::string("the records' disk is full (") + why
            + "): until it has room the records take deletes and revocations alone, and the signed requests of "
              "inbox owners and reviewers; what would add to them is refused (no_space)");
}

void SqliteStore::refuseAddingWhileFull(const char* what)
{
    // Throws only while fullLocked still finds too little room, so the first adding write after
    // space returns goes through.
    if (fullLocked())
        throw DiskFull(std::string("the records' disk is full: ") + what + " until it has room");
}

template <class Write>
auto SqliteStore::freeing(Write write) -> decltype(write())
{
    // At most three tries: after the first DiskFull a checkpoint and a retry; after the second, a
    // retry only if the kept last room was released; any other failure is rethrown.
    for (int attempt = 0;; ++attempt) {
        try {
            auto result = write();
            // After a write that succeeded while the disk is full, a checkpoint moves the log into
            // the database so the log can start again in its room.
            if (m_full)
                checkpoint(m_db);
            return result;
        } catch (const DiskFull& full) {
            noteFull(full.what());
            if (attempt == 0) {
                checkpoint(m_db);
                continue;
            }
            if (attempt == 1 && m_room.release()) {
                logLine("the last room kept for the records is given to a delete or a revocation on the full disk");
                continue;
            }
            throw;
        }
    }
}

std::optional<Store::Token> SqliteStore::token(const std::string& inbox, const std::string& hash)
{
    std::lock_guard lock(m_lock);
    // Gives the token whether live or expired; checking that is left to the caller.
    return readToken(m_db, inbox, hash);
}

// The checks run in order, each returning with the transaction rolled back: an existing token, too
// many live tokens, the address's records or share for the day, and last a full disk.
Store::TokenAdded SqliteStore::addToken(const std::string& inbox, const std::string& hash, std::int64_t expiresAt,
                                        const std::optional<std::string>& boundTo, const Client& client,
                                        const Quotas& quotas, std::int64_t now)
{
    std::lock_guard lock(m_lock);
    Transaction transaction(m_db);
    if (readToken(m_db, inbox, hash))
        return TokenAdded::exists;
    // Expired unbound tokens wait for the janitor; they hold nothing.
    Statement live(m_db, "SELECT count(*) FROM tokens WHERE inbox = ? AND (bound_to IS NOT NULL OR expires_at > ?)");
    live.bind(inbox).bind(now);
    if (live.step() && live.integer(0) >= quotas.inboxTokens)
        return TokenAdded::tooMany;
    const std::int64_t day = now / 86'400;
    if (dailyCount(m_db, "record", client.address, day) >= quotas.addressRecords
        || !withinShare(m_db, client, 0, quotas, day))
        return TokenAdded::addressLimit;
    // An invite is of no use while uploads have no room.
    refuseAddingWhileFull("no new invite token");
    Statement insert(m_db, "INSERT INTO tokens (inbox, hash, expires_at, bound_to, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(inbox).bind(hash).bind(expiresAt).bind(boundTo).bind(now).step();
    // Any constraint failure on the insert, not only a duplicate, is answered as exists.
    if (insert.failedConstraint())
        return TokenAdded::exists;
    countToday(m_db, "record", client.address, day);
    chargeShare(m_db, client, 0, day);
    transaction.commit();
    return TokenAdded::added;
}

bool SqliteStore::revokeToken(const std::string& inbox, const std::string& hash)
{
    std::lock_guard lock(m_lock);
    // Each try of freeing opens a fresh transaction; one that threw has already rolled back when
    // its Transaction was destroyed.
    return freeing([&] {
        Transaction transaction(m_db);
        Statement remove(m_db, "DELETE FROM tokens WHERE inbox = ? AND hash = ?");
        remove.bind(inbox).bind(hash).step();
        // No such token: returning false rolls back a transaction that wrote nothing.
        if (sqlite3_changes(m_db) == 0)
            return false;
        removeTokenTraces(m_db, inbox, hash);
        transaction.commit();
        return true;
    });
}

Store::Binding SqliteStore::bind(const std::string& inbox, const std::string& hash, const std::string& fingerprint,
                           std::int64_t now)
{
    std::lock_guard lock(m_lock);
    Transaction transaction(m_db);
    const std::optional<Token> token = readToken(m_db, inbox, hash);
    // Store::isLive decides liveness; an expired or unknown token is badToken.
    if (!token || !Store::isLive(*token, now))
        return Binding::badToken;
    // An already bound token writes nothing: the same fingerprint is bound, any other is
    // wrongSender.
    if (token->boundTo)
        return *token->boundTo == fingerprint ? Binding::bound : Binding::wrongSender;
    // Only a binding that would write is refused while the disk is full.
    refuseAddingWhileFull("no token is bound");
    Statement update(m_db, "UPDATE tokens SET bound_to = ? WHERE inbox = ? AND hash = ?");
    update.bind(fingerprint).bind(inbox).bind(hash).step();
    transaction.commit();
    return Binding::bound;
}

// False when the key and time were already taken, true when they are taken now; while the disk is
// full only a known signer's pair can be taken, in the note, and a stranger gets DiskFull.
bool SqliteStore::takeTime(const std::string& key, std::int64_t time, Signer signer)
{
    std::lock_guard lock(m_lock);
    // The note is asked first, whether or not the disk is full, and may refuse the pair by itself.
    if (m_unrecorded && !m_unrecorded->mayTake(key, time))
        return false;
    std::string why = "the disk is full";
    if (!fullLocked()) {
        try {
            // Every signed request takes a time: waiting for the disk here
            // would hold each one (and every call behind the lock) for a
            // flush.
            const UnsyncedCommits unsynced(m_db);
            Statement insert(m_db, "INSERT INTO used_times (key, time) VALUES (?, ?)");
            insert.bindBlob(key).bind(time).step();
            // Cleared on each time taken in the ledger, so the next turn to the note logs its line
            // again.
            m_takingUnrecorded = false;
            // A constraint failure means the pair is already in used_times, so the request is
            // refused.
            return !insert.failedConstraint();
        } catch (const DiskFull& full) {
            noteFull(full.what());
            why = full.what();
        }
    }
    // A full disk must not keep a known signer's request out that writes
    // nothing else: the pair is taken beside the ledger. A stranger waits
    // for room, and takes nothing of what is kept for the others.
    if (recordedTime(key, time))
        return false;
    if (signer != Signer::known)
        throw DiskFull("the records' disk is full: no stranger's signed request is served until it has room");
    // Without the note nothing can record the pair, so even a known signer gets DiskFull with the
    // cause.
    if (!m_unrecorded)
        throw DiskFull(why);
    m_unrecorded->take(key, time);
    if (!m_takingUnrecorded)
        logLine("signing times are taken beside the records while the disk is full (" + why
                + "): the requests of inbox owners and reviewers that write nothing else go on");
    m_takingUnrecorded = true;
    return true;
}

bool SqliteStore::recordedTime(const std::string& key, std::int64_t time)
{
    Statement select(m_db, "SELECT 1 FROM used_times WHERE key = ? AND time = ?");
    select.bindBlob(key).bind(time);
    return select.step();
}

// The package bytes from package_bytes plus the database file's whole size, page count times page
// size, free pages included; no row counts as zero.
std::int64_t SqliteStore::storedBytesLocked()
{
    Statement packages(m_db, "SELECT bytes FROM package_bytes");
    const std::int64_t packageBytes = packages.step() ? packages.integer(0) : 0;
    Statement database(m_db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    return packageBytes + (database.step() ? database.integer(0) : 0);
}

std::int64_t SqliteStore::storedBytes()
{
    std::lock_guard lock(m_lock);
    return storedBytesLocked();
}

std::optional<std::uint64_t> SqliteStore::recordsBacklog()
{
    // The log is read without the lock: its size is all that is asked, and
    // its name in the folder never changes.
    struct stat info {};
    // Stated from the folder descriptor and the fixed name; a log that cannot be stated reads as
    // 0.
    return ::fstatat(m_folder, (m_name + "-wal").c_str(), &info, 0) == 0 ? std::uint64_t(info.st_size) : 0;
}

bool SqliteStore::hasRoomFor(std::int64_t bytes, std::int64_t cap)
{
    std::lock_guard lock(m_lock);
    // True when the records plus `bytes` stay at or under `cap`, e.g. 900 stored, 100 asked, cap
    // 1000 gives true.
    return storedBytesLocked() + bytes <= cap;
}

// Nothing when the package may be stored, else the first reason found: token checks (or the
// feedback limits when there is no token hash), the address's packages and share, the inbox's
// count and bytes, and last the service's stored bytes.
std::optional<Store::Upload> SqliteStore::refusalLocked(const Package& package, const std::string& senderFingerprint,
                                                  const Client& client, const Quotas& quotas,
                                                  std::int64_t now)
{
    const std::int64_t day = now / 86'400;
    if (!package.tokenHash.empty()) {
        const std::optional<Token> token = readToken(m_db, package.inbox, package.tokenHash);
        if (!token || !Store::isLive(*token, now))
            return Upload::badToken;
        if (token->boundTo && *token->boundTo != senderFingerprint)
            return Upload::wrongSender;
        // Packages per token per day, counted in uploads_per_day by addPackage; at
        // quotas.dailyPackages or above the upload is tooMany.
        Statement count(m_db, "SELECT count FROM uploads_per_day WHERE inbox = ? AND token_hash = ? AND day = ?");
        count.bind(package.inbox).bind(package.tokenHash).bind(day);
        if (count.step() && count.integer(0) >= quotas.dailyPackages)
            return Upload::tooMany;
    } else if (dailyCount(m_db, "feedback", senderFingerprint, day) >= quotas.dailyFeedback
               || dailyCount(m_db, "feedback-address", client.address, day) >= quotas.dailyFeedback) {
        // Nobody signs the sender key: a fresh one for every message must
        // not make a fresh day, so the client's address counts too.
        return Upload::tooMany;
    }
    // "address" counts the packages an address sent that day, apart from its records and bytes.
    if (dailyCount(m_db, "address", client.address, day) >= quotas.addressPackages
        || !withinShare(m_db, client, package.bytes, quotas, day))
        return Upload::addressLimit;
    // The bytes include the inbox's record_bytes, so replies and links use up the same inbox quota
    // as packages.
    const auto [count, bytes] = heldByInbox(m_db, package.inbox);
    if (count >= quotas.inboxPackages || bytes + package.bytes > quotas.inboxBytes)
        return Upload::inboxFull;
    if (storedBytesLocked() + package.bytes > quotas.storedBytes)
        return Upload::serviceFull;
    return std::nullopt;
}

std::optional<Store::Upload> SqliteStore::uploadRefusal(const Package& package, const std::string& senderFingerprint,
                                                  const Client& client, const Quotas& quotas,
                                                  std::int64_t now)
{
    // The same checks as addPackage makes, under the lock but with no transaction and no write.
    std::lock_guard lock(m_lock);
    return refusalLocked(package, senderFingerprint, client, quotas, now);
}

Store::Upload SqliteStore::addPackage(const Package& package, const std::string& senderFingerprint,
                                const Client& client, const Quotas& quotas, std::int64_t now)
{
    std::lock_guard lock(m_lock);
    Transaction transaction(m_db);
    // Checked again inside the write transaction, as counts may have changed since any earlier
    // uploadRefusal.
    if (const std::optional<Upload> refused = refusalLocked(package, senderFingerprint, client, quotas, now))
        return *refused;
    refuseAddingWhileFull("no package is recorded");
    const std::int64_t day = now / 86'400;
    if (!package.tokenHash.empty()) {
        // The token is bound to the first sender that uploads with it; a token already bound is
        // left as it is.
        Statement update(m_db, "UPDATE tokens SET bound_to = ? WHERE inbox = ? AND hash = ? AND bound_to IS NULL");
        update.bind(senderFingerprint).bind(package.inbox).bind(package.tokenHash).step();
        Statement count(m_db, "INSERT INTO uploads_per_day (inbox, token_hash, day, count) VALUES (?, ?, ?, 1) "
                              "ON CONFLICT (inbox, token_hash, day) DO UPDATE SET count = count + 1");
        count.bind(package.inbox).bind(package.tokenHash).bind(day).step();
    } else {
        // Feedback is counted both by sender key and by address, matching the two limits
        // refusalLocked checks.
        countToday(m_db, "feedback", senderFingerprint, day);
        countToday(m_db, "feedback-address", client.address, day);
    }
    countToday(m_db, "address", client.address, day);
    chargeShare(m_db, client, package.bytes, day);
    Statement insert(m_db, "INSERT INTO packages (id, inbox, token_hash, sender, bytes, received_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(package.id).bind(package.inbox).bind(package.tokenHash).bind(senderFingerprint).bind(package.bytes)
        .bind(package.receivedAt).step();
    // A duplicate id throws, and the transaction undoes the counts written above.
    if (insert.failedConstraint())
        throw std::runtime_error("package id taken twice");
    transaction.commit();
    return Upload::stored;
}

std::vector<Store::Package> SqliteStore::packages(const std::string& inbox)
{
    std::lock_guard lock(m_lock);
    // rowid breaks ties between packages received in the same second, so they come back in the
    // order they were inserted.
    Statement select(m_db, "SELECT id, token_hash, bytes, received_at FROM packages WHERE inbox = ? "
                           "ORDER BY received_at, rowid");
    select.bind(inbox);
    std::vector<Package> list;
    while (select.step())
        list.push_back(Package{select.text(0), inbox, select.text(1), select.integer(2), select.integer(3)});
    return list;
}

std::optional<Store::Package> SqliteStore::package(const std::string& inbox, const std::string& id)
{
    std::lock_guard lock(m_lock);
    Statement select(m_db, "SELECT token_hash, bytes, received_at FROM packages WHERE inbox = ? AND id = ?");
    select.bind(inbox).bind(id);
    if (!select.step())
        return std::nullopt;
    return Package{id, inbox, select.text(0), select.integer(1), select.integer(2)};
}

bool SqliteStore::deletePackage(const std::string& inbox, const std::string& id)
{
    std::lock_guard lock(m_lock);
    // One DELETE in autocommit, retried by freeing if the disk is full.
    return freeing([&] {
        Statement remove(m_db, "DELETE FROM packages WHERE inbox = ? AND id = ?");
        remove.bind(inbox).bind(id).step();
        return sqlite3_changes(m_db) > 0;
    });
}

// The reply or link must be addressed to an existing token, live or not; then the address's
// records and share, the inbox's bytes and the service's bytes are checked, in that order.
std::optional<Store::Added::Result> SqliteStore::recordRefusalLocked(const std::string& inbox, const std::string& to,
                                                                    std::int64_t bytes, const Client& client,
                                                                    const Quotas& quotas, std::int64_t now)
{
    if (!readToken(m_db, inbox, to))
        return Added::noToken;
    if (dailyCount(m_db, "record", client.address, now / 86'400) >= quotas.addressRecords
        || !withinShare(m_db, client, bytes, quotas, now / 86'400))
        return Added::addressLimit;
    if (heldByInbox(m_db, inbox).second + bytes > quotas.inboxBytes)
        return Added::inboxFull;
    if (storedBytesLocked() + bytes > quotas.storedBytes)
        return Added::serviceFull;
    return std::nullopt;
}

Store::Added SqliteStore::addReply(const std::string& inbox, const std::string& to, const std::string& body,
                                   const Client& client, const Quotas& quotas, std::int64_t now)
{
    std::lock_guard lock(m_lock);
    Transaction transaction(m_db);
    // A refusal returns an empty id and rolls the transaction back.
    if (const auto refused = recordRefusalLocked(inbox, to, std::int64_t(body.size()), client, quotas, now))
        return Added{*refused, {}};
    refuseAddingWhileFull("no reply is stored");
    // The reply's id comes from randomUuid, with no retry if it is taken.
    const std::string id = randomUuid();
    Statement insert(m_db, "INSERT INTO replies (id, inbox, to_hash, body, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(id).bind(inbox).bind(to).bind(body).bind(now).step();
    countToday(m_db, "record", client.address, now / 86'400);
    chargeShare(m_db, client, std::int64_t(body.size()), now / 86'400);
    transaction.commit();
    return Added{Added::stored, id};
}

std::vector<Store::Reply> SqliteStore::replies(const std::string& inbox, const std::string& to)
{
    std::lock_guard lock(m_lock);
    // Oldest first, with rowid ordering replies made in the same second.
    Statement select(m_db, "SELECT id, body FROM replies WHERE inbox = ? AND to_hash = ? ORDER BY created_at, rowid");
    select.bind(inbox).bind(to);
    std::vector<Reply> list;
    while (select.step())
        list.push_back(Reply{select.text(0), select.text(1)});
    return list;
}

bool SqliteStore::deleteReply(const std::string& inbox, const std::string& to, const std::string& id)
{
    std::lock_guard lock(m_lock);
    return freeing([&] {
        // The reply must match its inbox and token as well as its id.
        Statement remove(m_db, "DELETE FROM replies WHERE inbox = ? AND to_hash = ? AND id = ?");
        remove.bind(inbox).bind(to).bind(id).step();
        return sqlite3_changes(m_db) > 0;
    });
}

Store::Added SqliteStore::addLink(const std::string& inbox, const std::string& to, const std::string& blob,
                                  const Client& client, const Quotas& quotas, std::int64_t now,
                                  const std::function<std::string()>& makeId)
{
    std::lock_guard lock(m_lock);
    Transaction transaction(m_db);
    if (const auto refused = recordRefusalLocked(inbox, to, std::int64_t(blob.size()), client, quotas, now))
        return Added{*refused, {}};
    refuseAddingWhileFull("no link is stored");
    // A taken id fails the constraint on this one insert, which leaves the transaction open, and a
    // new id is tried, up to 16; after that the throw rolls everything back.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string id = makeId();
        Statement insert(m_db, "INSERT INTO links (id, inbox, to_hash, blob, created_at) VALUES (?, ?, ?, ?, ?)");
        insert.bind(id).bind(inbox).bind(to).bind(blob).bind(now).step();
        if (!insert.failedConstraint()) {
            countToday(m_db, "record", client.address, now / 86'400);
            chargeShare(m_db, client, std::int64_t(blob.size()), now / 86'400);
            transaction.commit();
            return Added{Added::stored, id};
        }
    }
    throw std::runtime_error("no free link id");
}

std::optional<std::string> SqliteStore::link(const std::string& id)
{
    std::lock_guard lock(m_lock);
    // Found by id alone, whatever inbox it belongs to.
    Statement select(m_db, "SELECT blob FROM links WHERE id = ?");
    select.bind(id);
    if (!select.step())
        return std::nullopt;
    return select.text(0);
}

bool SqliteStore::addStats(const std::vector<StatsDay>& days, const Client& client, const Quotas& quotas,
                           std::int64_t now)
{
    std::lock_guard lock(m_lock);
    // Refused while full before the transaction starts, so DiskFull reaches the caller with
    // nothing begun.
    refuseAddingWhileFull("no statistics are counted");
    Transaction transaction(m_db);
    // The distinct days not yet stored; a day given twice counts once, e.g. days d1, d2, d1 with
    // d1 stored gives one new row.
    std::set<std::string> fresh;
    for (const StatsDay& day : days) {
        Statement known(m_db, "SELECT 1 FROM stats_days WHERE day = ?");
        known.bind(day.day);
        if (!known.step())
            fresh.insert(day.day);
    }
    const std::int64_t today = now / 86'400, rows = std::int64_t(fresh.size());
    // Only new rows are charged against the address; e.g. 9 records today, 2 new rows and a limit
    // of 10: 11 > 10, so false and nothing written.
    if (rows > 0
        && (dailyCount(m_db, "record", client.address, today) + rows > quotas.addressRecords
            || !withinShare(m_db, client, 0, quotas, today, rows)))
        return false;
    // Every entry adds a report, a day given twice adds two; the counts are summed into the day's
    // row.
    for (const StatsDay& day : days) {
        Statement upsert(m_db, "INSERT INTO stats_days (day, reports, shots, areas, chars, tokens, seconds) "
                               "VALUES (?, 1, ?, ?, ?, ?, ?) ON CONFLICT (day) DO UPDATE SET "
                               "reports = reports + 1, shots = shots + excluded.shots, "
                               "areas = areas + excluded.areas, chars = chars + excluded.chars, "
                               "tokens = tokens + excluded.tokens, seconds = seconds + excluded.seconds");
        upsert.bind(day.day).bind(day.shots).bind(day.areas).bind(day.chars).bind(day.tokens).bind(day.seconds).step();
    }
    if (rows > 0) {
        countToday(m_db, "record", client.address, today, rows);
        chargeShare(m_db, client, 0, today, rows);
    }
    transaction.commit();
    return true;
}

std::optional<Store::StatsDay> SqliteStore::stats(const std::string& day)
{
    std::lock_guard lock(m_lock);
    // The reports column is not read; the StatsDay is built from the other five counts.
    Statement select(m_db, "SELECT shots, areas, chars, tokens, seconds FROM stats_days WHERE day = ?");
    select.bind(day);
    if (!select.step())
        return std::nullopt;
    return StatsDay{day, select.integer(0), select.integer(1), select.integer(2), select.integer(3), select.integer(4)};
}

Store::Expired SqliteStore::expire(const Expiry& expiry)
{
    std::lock_guard lock(m_lock);
    // Everything below commits together in one transaction.
    Transaction transaction(m_db);
    {
        Statement expired(m_db, "SELECT inbox, hash FROM tokens WHERE bound_to IS NULL AND expires_at <= ?");
        expired.bind(expiry.now);
        // The expired tokens are all read before any is deleted, so the select never steps over
        // rows being deleted.
        std::vector<std::pair<std::string, std::string>> gone;
        while (expired.step())
            gone.emplace_back(expired.text(0), expired.text(1));
        for (const auto& [inbox, hash] : gone) {
            // The token's replies and links go first, then the token.
            removeTokenTraces(m_db, inbox, hash);
            Statement remove(m_db, "DELETE FROM tokens WHERE inbox = ? AND hash = ?");
            remove.bind(inbox).bind(hash).step();
        }
    }
    Expired expired;
    {
        // The ids are gathered before the delete removes those same rows, and come back in
        // expired.packages.
        Statement old(m_db, "SELECT id FROM packages WHERE received_at < ?");
        old.bind(expiry.keepUntil);
        while (old.step())
            expired.packages.push_back(old.text(0));
        Statement remove(m_db, "DELETE FROM packages WHERE received_at < ?");
        remove.bind(expiry.keepUntil).step();
    }
    Statement replies(m_db, "DELETE FROM replies WHERE created_at < ?");
    replies.bind(expiry.keepUntil).step();
    // Links have their own cut-off, linksUntil; only their count is reported.
    Statement links(m_db, "DELETE FROM links WHERE created_at < ?");
    links.bind(expiry.linksUntil).step();
    expired.links = sqlite3_changes(m_db);
    // What is left of an inbox without a live token is nothing of worth:
    // its expired tokens went above, with their replies and links.
    Statement inboxes(m_db, "DELETE FROM inboxes WHERE id <> ? AND coalesce(seen_at, created_at) < ? "
                            "AND NOT EXISTS (SELECT 1 FROM tokens WHERE tokens.inbox = inboxes.id) "
                            "AND NOT EXISTS (SELECT 1 FROM packages WHERE packages.inbox = inboxes.id)");
    // The inbox named by keepInbox is never deleted; others go once idle before idleUntil with no
    // token and no package left.
    inboxes.bind(expiry.keepInbox).bind(expiry.idleUntil).step();
    expired.inboxes = sqlite3_changes(m_db);
    // The cut-off is the earlier of now and the newest time held, less the window: now 1000,
    // newest 1200, window 300 deletes times before 700; newest 900 deletes before 600.
    Statement times(m_db, "DELETE FROM used_times WHERE time < min(?, (SELECT max(time) FROM used_times)) - ?");
    times.bind(expiry.now).bind(expiry.timesWindow).step();
    Statement counts(m_db, "DELETE FROM uploads_per_day WHERE day < ?");
    // Today and yesterday stay: on day 100 rows before day 99 are deleted.
    counts.bind(expiry.now / 86'400 - 1).step();
    Statement daily(m_db, "DELETE FROM daily_counts WHERE day < ?");
    daily.bind(expiry.now / 86'400 - 1).step();
    transaction.commit();
    return expired;
}

bool SqliteStore::hasPackage(const std::string& id)
{
    std::lock_guard lock(m_lock);
    // Found by id across all inboxes.
    Statement select(m_db, "SELECT 1 FROM packages WHERE id = ?");
    select.bind(id);
    return select.step();
}

void SqliteStore::vacuum()
{
    std::lock_guard lock(m_lock);
    // Gives back up to 1000 free pages to the file system, which works because open set
    // incremental auto-vacuum.
    execute(m_db, "PRAGMA incremental_vacuum(1000)");
}

std::string SqliteStore::integrityCheck()
{
    std::lock_guard lock(m_lock);
    Statement check(m_db, "PRAGMA integrity_check");
    // Only the first row of the answer is given, which reads "ok" when the file is sound.
    return check.step() ? check.text(0) : std::string("no answer");
}

std::int64_t SqliteStore::addressCountsOn(std::int64_t day)
{
    std::lock_guard lock(m_lock);
    // -1 when there are no inboxes and no daily counts at all; otherwise the rows counted for that
    // day of every kind but 'feedback'.
    Statement select(m_db, "SELECT CASE WHEN EXISTS (SELECT 1 FROM inboxes) OR EXISTS (SELECT 1 FROM daily_counts) "
                           "THEN (SELECT count(*) FROM daily_counts WHERE day = ? AND kind <> 'feedback') "
                           "ELSE -1 END");
    select.bind(day);
    return select.step() ? select.integer(0) : -1;
}

} // namespace tolvan::server
