#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The service's records, whichever engine keeps them: inboxes with their
// keys, invite tokens by hash, the packages' metadata (their bytes are
// files, see Blobs), replies, short links, the (key, time) pairs
// signatures have used, and the daily usage counters. SqliteStore keeps them
// on this machine, PostgresStore for several instances. Every call but
// takeTime() returns only once what it wrote is durable, and throws on a
// fault of the engine.
namespace tolvan::server {

class Store {
public:
    struct Token {
        std::int64_t expiresAt = 0;
        std::optional<std::string> boundTo; // the sender's fingerprint once bound
    };
    struct Package {
        std::string id;
        std::string inbox;
        std::string tokenHash;
        std::int64_t bytes = 0;
        std::int64_t receivedAt = 0;
    };
    struct Reply {
        std::string id;
        std::string body;
    };
    struct StatsDay {
        std::string day;
        std::int64_t shots = 0, areas = 0, chars = 0, tokens = 0, seconds = 0;
    };
    // What the service takes before it refuses; every count is per day
    // where it says so, every size in bytes.
    struct Quotas {
        int dailyPackages = 50;   // posted with one invite token
        int dailyFeedback = 10;   // feedback messages from one sender key, and from one client address
        int addressPackages = 500; // packages and feedback from one client address
        int inboxPackages = 200;  // held by one inbox
        std::int64_t inboxBytes = std::int64_t(1024) << 20;
        int inboxTokens = 1000;   // live tokens of one inbox
        // All packages and the database together.
        std::int64_t storedBytes = std::int64_t(20 * 1024) << 20;
        // What anybody may make without a token: inboxes a client address
        // registers a day, and tokens, replies, links and new stats days it
        // stores a day.
        int addressInboxes = 10;
        int addressRecords = 1000;
        // What one client address, and one IPv6 /48, may store a day in
        // all: the bytes of its packages, feedback, replies and links, and
        // recordCharge for each of those and for every token, inbox and
        // new stats day besides, so that neither many small records nor a few large
        // packages take more than a share of storedBytes. Options derives
        // them from storedBytes unless given.
        std::int64_t addressBytes = storedBytes / 100;
        std::int64_t networkBytes = 3 * addressBytes;
    };
    // What one record is charged against a client's daily bytes beyond its
    // payload: more than a row and its index entries take.
    static constexpr std::int64_t recordCharge = 1024;
    // Who a write comes from, as the daily limits count it: the digest of
    // the client's address (an IPv6 address's /64) and, for an IPv6 client,
    // the digest of its /48 (empty otherwise).
    // One known by its address alone (an IPv4 client) converts from it.
    struct Client {
        Client(std::string addressDigest, std::string networkDigest = {})
            : address(std::move(addressDigest)), network(std::move(networkDigest))
        {
        }
        Client(const char* addressDigest) : address(addressDigest) {}
        std::string address;
        std::string network;
    };
    enum class Registration { created, same, heldByAnother, addressLimit };
    // Each refusal has its own answer: the token's day (tooMany), the
    // client address's day (addressLimit), the inbox's count or bytes
    // (inboxFull), everything the service holds (serviceFull).
    enum class Upload { stored, badToken, wrongSender, tooMany, addressLimit, inboxFull, serviceFull };
    enum class TokenAdded { added, exists, tooMany, addressLimit };
    // A reply or a link: stored under `id`, or refused because the inbox
    // holds no such token, or by the client address's day, the inbox's
    // bytes or everything the service holds.
    struct Added {
        enum Result { stored, noToken, addressLimit, inboxFull, serviceFull } result = stored;
        std::string id;
    };
    // What the janitor removes, as of `now`.
    struct Expiry {
        std::int64_t now = 0;
        // Packages and replies received before this go.
        std::int64_t keepUntil = 0;
        // Short links made before this go (those of a token go with it).
        std::int64_t linksUntil = 0;
        // An inbox whose owner signed nothing since this goes, once it has
        // no live token and no package; `keepInbox` stays.
        std::int64_t idleUntil = 0;
        std::string keepInbox;
        // A used signing time goes once it lies this far behind the newest
        // one taken as well as behind `now`: a clock stepped forward must
        // not forget times its step back would accept again.
        std::int64_t timesWindow = 3600;
    };
    struct Expired {
        // The packages whose records went, so their files can go too.
        std::vector<std::string> packages;
        std::int64_t inboxes = 0;
        std::int64_t links = 0;
    };
    enum class Binding { bound, badToken, wrongSender };

    // Thrown where the engine's disk refused a write: nothing of it was made.
    struct DiskFull : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // Thrown where the connection went while a write was committed: it may
    // have been made or not.
    struct InDoubt : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    virtual ~Store() = default;

    // The longest an unbound invite token lives (what the client gives its
    // invites), and a short link, which hands an invite out.
    static constexpr std::int64_t inviteSeconds = 2'592'000;

    // A token bound to its sender stays until it is revoked; an unbound one
    // until it expires.
    static bool isLive(const Token& token, std::int64_t now) { return token.boundTo || token.expiresAt > now; }

    // The raw signing key an inbox was registered with.
    virtual std::optional<std::string> inboxKey(const std::string& inbox) = 0;
    // A new inbox counts against the day of `client`; one registered again
    // with its key notes that its owner came.
    virtual Registration registerInbox(const std::string& inbox, const std::string& key, const Client& client,
                                       const Quotas& quotas, std::int64_t now) = 0;
    // Notes a request signed by the inbox's owner (what keeps an inbox from
    // going idle); false when the inbox is gone.
    virtual bool touchInbox(const std::string& inbox, std::int64_t now) = 0;

    virtual std::optional<Token> token(const std::string& inbox, const std::string& hash) = 0;
    // Refused when the inbox holds that hash already, or as many live
    // tokens as the quota allows, or when `client` stored its day's
    // records.
    virtual TokenAdded addToken(const std::string& inbox, const std::string& hash, std::int64_t expiresAt,
                                const std::optional<std::string>& boundTo, const Client& client,
                                const Quotas& quotas, std::int64_t now) = 0;
    // Removes the token with its short links and the replies waiting for it;
    // false when there was none.
    virtual bool revokeToken(const std::string& inbox, const std::string& hash) = 0;
    // Binds a live token to `fingerprint` unless it is bound already; checks
    // the token again inside the same transaction.
    virtual Binding bind(const std::string& inbox, const std::string& hash, const std::string& fingerprint, std::int64_t now) = 0;

    // Takes the pair once; false when it was taken before. A used time need
    // only outlive the signing window: the pair outlives a crash of the
    // service but is not waited for on the disk (every signed request takes
    // one). On SQLite it reaches the disk with the next write that waits
    // for it (any other change to the records), a checkpoint, or the
    // system's writeback of its cache (half a minute on a Linux left at its
    // defaults): a loss of power before then may forget it, and a copy of
    // its request be taken once more within its window.
    // `signer` says whose key it is: one the records hold already (an
    // inbox's owner's, or the sender's an invite is bound to), whose
    // requests go on while the disk is full, or a stranger's (registering a
    // new inbox, naming an unbound invite), refused first (DiskFull) when
    // room runs out.
    enum class Signer { known, stranger };
    virtual bool takeTime(const std::string& key, std::int64_t time, Signer signer) = 0;

    // Records a package whose file is kept already: binds the token (or checks
    // its binding) and counts it against every quota, all in one transaction.
    // An empty `tokenHash` is a feedback message. `client` names the client's
    // address in the daily counts (digests of it, not the address itself).
    virtual Upload addPackage(const Package& package, const std::string& senderFingerprint, const Client& client,
                      const Quotas& quotas, std::int64_t now) = 0;
    // The refusal addPackage() would give now to a package of
    // `package.bytes` (as announced), checked before its body is read; none
    // when it would be taken.
    virtual std::optional<Upload> uploadRefusal(const Package& package, const std::string& senderFingerprint,
                                        const Client& client, const Quotas& quotas, std::int64_t now) = 0;
    // Whether `bytes` more keep everything held within `cap`.
    virtual bool hasRoomFor(std::int64_t bytes, std::int64_t cap) = 0;
    // The packages' bytes and the database's, together.
    virtual std::int64_t storedBytes() = 0;
    // Where the records share the data folder's disk: what their files may
    // still take of it without another write (SQLite copies its log into
    // the database at a checkpoint). None where they are kept elsewhere.
    virtual std::optional<std::uint64_t> recordsBacklog() { return std::nullopt; }
    virtual std::vector<Package> packages(const std::string& inbox) = 0;
    virtual std::optional<Package> package(const std::string& inbox, const std::string& id) = 0;
    virtual bool deletePackage(const std::string& inbox, const std::string& id) = 0;

    // Replies and links count against the day of `client`, and their
    // bytes against the inbox's and the service's.
    virtual Added addReply(const std::string& inbox, const std::string& to, const std::string& body,
                           const Client& client, const Quotas& quotas, std::int64_t now) = 0;
    virtual std::vector<Reply> replies(const std::string& inbox, const std::string& to) = 0;
    virtual bool deleteReply(const std::string& inbox, const std::string& to, const std::string& id) = 0;

    // `makeId` gives candidate ids until one is free.
    virtual Added addLink(const std::string& inbox, const std::string& to, const std::string& blob,
                          const Client& client, const Quotas& quotas, std::int64_t now,
                          const std::function<std::string()>& makeId) = 0;
    virtual std::optional<std::string> link(const std::string& id) = 0;

    // Adds a report's numbers to its days in one transaction. A day the
    // records do not hold yet is a new row: a record of `client`'s day
    // like a token. False, and nothing added, when the new rows would pass
    // the client's records or share of bytes.
    virtual bool addStats(const std::vector<StatsDay>& days, const Client& client, const Quotas& quotas,
                          std::int64_t now) = 0;
    virtual std::optional<StatsDay> stats(const std::string& day) = 0;

    // What the janitor removes: unbound tokens past their expiry (with their
    // links and replies), packages, replies and links past their time, idle
    // inboxes that hold nothing, used signing times no request can reuse.
    virtual Expired expire(const Expiry& expiry) = 0;
    // Whether a package id has a record (for files a crash left behind).
    virtual bool hasPackage(const std::string& id) = 0;
    // Gives free pages back to the file system, a few at a time.
    virtual void vacuum() = 0;
    // What several instances of the service must agree on beyond the
    // records. Whether other instances share these records: then the
    // janitor's turn is kept here too.
    virtual bool shared() const { return false; }
    // The lease `name` for `holder` until now + `seconds`, taken when it is
    // free, has run out or is the holder's already; false when another
    // holds it. One instance alone always has it.
    virtual bool takeLease(const std::string& name, const std::string& holder, std::int64_t now, std::int64_t seconds)
    {
        (void)name, (void)holder, (void)now, (void)seconds;
        return true;
    }
    // "ok" when the database is sound.
    virtual std::string integrityCheck() = 0;

};

} // namespace tolvan::server
