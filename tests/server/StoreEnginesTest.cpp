// The service's records on both engines, SQLite in a temporary folder and
// a private PostgreSQL server: the same calls give the same answers, and
// the limits hold when many writers race for one inbox, on PostgreSQL
// also from two stores at once, as two instances of the service are.
#include "server/auth/Signature.h"
#include "server/store/PostgresStore.h"
#include "server/store/Schema.h"
#include "server/store/SqliteStore.h"
#include "support/postgres/PrivatePostgres.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tolvan::server {
namespace {

// Test adapter giving each engine instance a fresh SQLite database file in its own temporary
// folder. The typed fixture and the upgrade templates call ready, why, open, execute and
// makeFirstVersion on it. QTemporaryDir removes the folder and the file when the engine is
// destroyed.
struct SqliteEngine {
    using Type = SqliteStore;
    // False when the temporary folder could not be made. SetUp and the templates assert on this
    // and print why() as the reason.
    bool ready() const { return dir.isValid(); }
    std::string why() const { return "no temporary folder"; }
    // Each call opens a new store on the same file, so two calls see the same records. A failure
    // is reported with the store's error text and a null pointer comes back, which the caller's
    // ASSERT then stops on.
    std::unique_ptr<SqliteStore> open()
    {
        std::string error;
        auto store = SqliteStore::open(path(), &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // Runs `sql` on the database as another program would.
    void execute(const std::string& sql)
    {
        // Uses its own sqlite3 handle, not the store's, so the SQL reaches the file as a separate
        // connection would. Because ASSERT_EQ returns from this void function, a failed open skips
        // the exec.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        // sqlite3_free accepts a null pointer, so the message is freed whether or not the exec
        // failed.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
    // The tables as the first release made them.
    void makeFirstVersion() { execute(std::string(schemaVersions()[0].sqlite) + "PRAGMA user_version = 1;"); }
    // The store's database file; the signing-time note used by a later test sits beside it with
    // "-unrecorded" appended.
    std::string path() const { return (dir.path() + "/mailbox.sqlite3").toStdString(); }
    // Created when the engine is constructed; isValid() reports whether that succeeded.
    QTemporaryDir dir;
};

// The same adapter over a private PostgreSQL server, with ready and why taken from that server.
// Each open() is a new connection to the same database, which lets the race tests run a second
// store as a second service instance would.
struct PostgresEngine {
    using Type = PostgresStore;
    bool ready() const { return server.ready(); }
    std::string why() const { return server.why().toStdString(); }
    std::unique_ptr<PostgresStore> open()
    {
        std::string error;
        auto store = PostgresStore::open(server.connection().toStdString(), &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // The SQL goes through the server's select helper, and any rows it returns are discarded.
    void execute(const std::string& sql) { server.select(QString::fromStdString(sql)); }
    // PostgreSQL has no user_version header, so the first version is marked by a schema_version
    // table holding the single row 1.
    void makeFirstVersion()
    {
        execute(std::string(schemaVersions()[0].postgres)
                + "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);");
    }
    test::PrivatePostgres server;
};

// Typed fixture run once per engine. Each test gets a fresh engine and an open store. If the
// engine is not ready, the test fails with the reason rather than running against nothing.
template <typename Engine>
class StoreEnginesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_engine.ready()) << m_engine.why();
        m_store = m_engine.open();
        ASSERT_TRUE(m_store);
    }
    using Store = typename Engine::Type;

    // A fixed Unix-seconds clock, so results never depend on the real time; tests step days with
    // 86,400.
    static constexpr std::int64_t now = 1'765'000'000;
    // A key with a zero byte and a high byte in it: raw bytes, not text.
    const std::string key = std::string("k\0\xff", 3) + std::string(29, 'k');

    // Declared before m_store, so it is destroyed after it: the store closes before its folder or
    // server goes away.
    Engine m_engine;
    std::unique_ptr<Store> m_store;
};

using Engines = ::testing::Types<SqliteEngine, PostgresEngine>;
// Name generator for TYPED_TEST_SUITE. Any type other than SqliteEngine is reported as
// "PostgreSQL", which is right for the two-entry Engines list.
class EngineNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, SqliteEngine> ? "SQLite" : "PostgreSQL";
    }
};
// Instantiates every TYPED_TEST below for both engines; the suite names carry the SQLite or
// PostgreSQL suffix from EngineNames.
TYPED_TEST_SUITE(StoreEnginesTest, Engines, EngineNames);

// The bytes an inbox holds as its limit judges them: a megabyte less the
// largest package it would still take with `token`.
std::int64_t heldBy(Store& store, const std::string& inbox, const std::string& token, std::int64_t now)
{
    // A 1,048,576-byte inbox limit, with every other quota left at its default.
    Store::Quotas quotas;
    quotas.inboxBytes = 1 << 20;
    // Only asks whether a package would be refused; nothing is stored. The token still goes
    // through the store's token checks.
    const auto taken = [&](std::int64_t bytes) {
        return !store.uploadRefusal({"probe", inbox, token, bytes, now}, "fp", "probe", quotas, now);
    };
    // Reports -1 when even an empty package is refused, for example for a bad token or an inbox
    // already at its limit.
    if (!taken(0))
        return -1;
    // Invariant: `low` is always a size that is taken and `high` one taken to be refused. The loop
    // stops once they are adjacent, leaving `low` as the largest size that fits.
    std::int64_t low = 0, high = quotas.inboxBytes + 1; // taken, refused
    // About 21 probes for the 1,048,577-wide range. For example, an inbox holding 7,200 bytes ends
    // with low = 1,041,376, so 7,200 is returned.
    while (high - low > 1) {
        const std::int64_t middle = (low + high) / 2;
        (taken(middle) ? low : high) = middle;
    }
    return quotas.inboxBytes - low;
}

TYPED_TEST(StoreEnginesTest, InboxesAndTokensAreKeptBoundAndRevokedWithWhatHangsOnThem)
{
    auto& store = *this->m_store;
    using Store = server::Store;
    const std::int64_t now = this->now;
    // The same key again is `same`, while a different key for the same id is `heldByAnother`. The
    // key round-trips with its zero and 0xff bytes intact.
    EXPECT_EQ(store.registerInbox("inbox", this->key, "here", {}, now), Store::Registration::created);
    EXPECT_EQ(store.registerInbox("inbox", this->key, "here", {}, now), Store::Registration::same);
    EXPECT_EQ(store.registerInbox("inbox", std::string(32, 'x'), "here", {}, now), Store::Registration::heldByAnother);
    EXPECT_EQ(store.inboxKey("inbox"), this->key);
    EXPECT_EQ(store.inboxKey("other"), std::nullopt);

    // Each inbox may hold at most three counting tokens.
    Store::Quotas three;
    three.inboxTokens = 3;
    const auto add = [&](const char* hash, std::int64_t expiresAt, std::optional<std::string> boundTo = {}) {
        return store.addToken("inbox", hash, expiresAt, boundTo, "here", three, now);
    };
    EXPECT_EQ(add("live", now + 100), Store::TokenAdded::added);
    EXPECT_EQ(add("live", now + 100), Store::TokenAdded::exists);
    // Already expired and unbound, so it does not count toward the three.
    EXPECT_EQ(add("old", now - 1), Store::TokenAdded::added);
    // Expired but bound to a sender, so it still counts: after this, live and held use two places.
    EXPECT_EQ(add("held", now - 1, std::string("fp-held")), Store::TokenAdded::added);
    EXPECT_EQ(add("more", now + 100), Store::TokenAdded::added) << "the expired unbound one holds no place";
    // "past" would be a fourth counting token beside live, held and more.
    EXPECT_EQ(add("past", now + 100), Store::TokenAdded::tooMany);
    ASSERT_TRUE(store.token("inbox", "held"));
    EXPECT_EQ(store.token("inbox", "held")->boundTo, "fp-held");
    EXPECT_EQ(store.token("inbox", "live")->boundTo, std::nullopt);

    struct Case {
        const char* hash;
        const char* fingerprint;
        Store::Binding binding;
    };
    // Order matters. The first "live" call binds it to fp-a, and the repeat stays bound. fp-b is
    // then the wrong sender. An expired unbound token and an unknown one are bad, while the
    // expired token already bound to fp-held still binds.
    for (const Case c : {Case{"live", "fp-a", Store::Binding::bound}, Case{"live", "fp-a", Store::Binding::bound},
                         Case{"live", "fp-b", Store::Binding::wrongSender}, Case{"old", "fp-a", Store::Binding::badToken},
                         Case{"held", "fp-held", Store::Binding::bound}, Case{"none", "fp-a", Store::Binding::badToken}})
        EXPECT_EQ(store.bind("inbox", c.hash, c.fingerprint, now), c.binding) << c.hash << " " << c.fingerprint;

    // Revoked: the token's replies and links go with it.
    EXPECT_EQ(store.addReply("inbox", "live", "a reply", "here", {}, now).result, Store::Added::stored);
    // Id generator for addLink, yielding L0, L1, ... in turn.
    int next = 0;
    const auto link =
        store.addLink("inbox", "live", "sealed", "here", {}, now, [&] { return "L" + std::to_string(next++); });
    ASSERT_EQ(link.result, Store::Added::stored);
    EXPECT_EQ(store.link(link.id), "sealed");
    // Revocation answers true once and false after that. It also drops the token's link and
    // replies, and later replies to it find no token.
    EXPECT_TRUE(store.revokeToken("inbox", "live"));
    EXPECT_FALSE(store.revokeToken("inbox", "live"));
    EXPECT_EQ(store.link(link.id), std::nullopt);
    EXPECT_TRUE(store.replies("inbox", "live").empty());
    EXPECT_EQ(store.addReply("inbox", "live", "late", "here", {}, now).result, Store::Added::noToken);

    // The same key and second cannot be taken twice, while the next second can.
    EXPECT_TRUE(store.takeTime(this->key, now, Store::Signer::known));
    EXPECT_FALSE(store.takeTime(this->key, now, Store::Signer::known));
    EXPECT_TRUE(store.takeTime(this->key, now + 1, Store::Signer::known));
}

TYPED_TEST(StoreEnginesTest, PackagesCountAgainstTheLimitsComeInOrderAndExpire)
{
    auto& store = *this->m_store;
    using Store = server::Store;
    const std::int64_t now = this->now;
    store.registerInbox("inbox", this->key, "here", {}, now);
    // Unbound token t, valid until now+1000.
    store.addToken("inbox", "t", now + 1000, std::nullopt, "here", {}, now);
    // Every test package is 100 bytes unless changed.
    const auto package = [&](const std::string& id, std::int64_t at, std::string token = "t") {
        return Store::Package{id, "inbox", std::move(token), 100, at};
    };
    // At most two packages a day, four held per inbox, and one feedback a day per sender.
    Store::Quotas quotas;
    quotas.dailyPackages = 2;
    quotas.inboxPackages = 4;
    quotas.dailyFeedback = 1;
    EXPECT_EQ(store.addPackage(package("p1", now), "fp", "here", quotas, now), Store::Upload::stored);
    EXPECT_EQ(store.token("inbox", "t")->boundTo, "fp") << "the first upload binds the token";
    // A second fingerprint on the now-bound token is refused, and the refusal does not count
    // toward the day's two.
    EXPECT_EQ(store.addPackage(package("p2", now), "other", "here", quotas, now), Store::Upload::wrongSender);
    EXPECT_EQ(store.addPackage(package("p2", now), "fp", "here", quotas, now), Store::Upload::stored);
    // uploadRefusal gives the same answer addPackage would, without storing anything.
    EXPECT_EQ(store.uploadRefusal(package("p3", now), "fp", "here", quotas, now), Store::Upload::tooMany);
    EXPECT_EQ(store.addPackage(package("p3", now), "fp", "here", quotas, now), Store::Upload::tooMany);
    EXPECT_EQ(store.uploadRefusal(package("p3", now, "gone"), "fp", "here", quotas, now), Store::Upload::badToken);
    // Feedback has no token, and a day's limit per sender.
    EXPECT_EQ(store.addPackage(Store::Package{"f1", "inbox", "", 5, now}, "anyone", "there", quotas, now),
              Store::Upload::stored);
    // The second feedback from "anyone" on the same day is refused, even though f1 did not use up
    // the package limit: feedback is counted apart from p1 and p2.
    EXPECT_EQ(store.uploadRefusal(Store::Package{"f2", "inbox", "", 5, now}, "anyone", "there", quotas, now),
              Store::Upload::tooMany);

    // Each limit refuses with its own answer.
    struct Case {
        const char* what;
        Store::Quotas quotas;
        std::int64_t bytes;
        Store::Upload refusal;
        std::int64_t day = 1; // 0: today, 1: tomorrow
    };
    // Copies of the base quotas, each changed so that one limit is the first to refuse.
    Store::Quotas perAddress = quotas, inboxBytes = quotas, everything = quotas, inboxCount = quotas;
    perAddress.addressPackages = 2; // both of today's came from "here"
    // Raised so the daily count cannot be what refuses first.
    perAddress.dailyPackages = 1000;
    // Held so far: p1 100 + p2 100 + f1 5 = 205. A 96-byte package makes 301, over 300, while 95
    // would fit.
    inboxBytes.inboxBytes = 300;
    // Room for exactly 99 more bytes, so the 100-byte case exceeds it by one.
    everything.storedBytes = store.storedBytes() + 99;
    // p1, p2 and f1 already make three, so any further package is refused.
    inboxCount.inboxPackages = 3;
    for (const Case& c : {Case{"address", perAddress, 1, Store::Upload::addressLimit, 0},
                          Case{"inbox bytes", inboxBytes, 96, Store::Upload::inboxFull},
                          Case{"inbox count", inboxCount, 1, Store::Upload::inboxFull},
                          Case{"service", everything, 100, Store::Upload::serviceFull}}) {
        // Except for the address case, the package is dated tomorrow so the daily count has reset;
        // that date also serves as "now".
        Store::Package next = package("p3", now + c.day * 86'400);
        next.bytes = c.bytes;
        EXPECT_EQ(store.uploadRefusal(next, "fp", "here", c.quotas, next.receivedAt), c.refusal) << c.what;
    }
    // hasRoomFor(bytes, limit) holds when the stored bytes plus `bytes` stay within `limit`: +99
    // fits, +100 does not.
    EXPECT_TRUE(store.hasRoomFor(99, everything.storedBytes));
    EXPECT_FALSE(store.hasRoomFor(100, everything.storedBytes));
    // A new day resets the daily count, and the inbox holds three of its four.
    EXPECT_EQ(store.addPackage(package("p3", now + 86'400), "fp", "here", quotas, now + 86'400),
              Store::Upload::stored)
        << "a new day";
    // p4 would be the fifth package in the inbox.
    EXPECT_EQ(store.uploadRefusal(package("p4", now + 86'400), "fp", "here", quotas, now + 86'400),
              Store::Upload::inboxFull);

    std::vector<std::string> listed;
    for (const Store::Package& p : store.packages("inbox"))
        listed.push_back(p.id);
    // Listed in the order stored, feedback included.
    EXPECT_EQ(listed, (std::vector<std::string>{"p1", "p2", "f1", "p3"}));
    ASSERT_TRUE(store.package("inbox", "p2"));
    EXPECT_EQ(store.package("inbox", "p2")->bytes, 100);
    // A package is found only under its own inbox.
    EXPECT_EQ(store.package("elsewhere", "p2"), std::nullopt);
    EXPECT_TRUE(store.deletePackage("inbox", "p2"));
    EXPECT_FALSE(store.deletePackage("inbox", "p2"));
    // hasPackage looks up the id alone.
    EXPECT_FALSE(store.hasPackage("p2"));

    // Past the retention the old ones go, and their ids are given for the
    // files; the bound token stays though it expired.
    Store::Expiry expiry;
    // p1 and f1, received at `now`, are older than keepUntil (now+1) and go. p3, dated the next
    // day, stays. Token t expired at now+1000 but is bound to fp, so it is kept.
    expiry.now = now + 2000;
    expiry.keepUntil = now + 1;
    const Store::Expired expired = store.expire(expiry);
    EXPECT_EQ(expired.packages, (std::vector<std::string>{"p1", "f1"}));
    EXPECT_TRUE(store.hasPackage("p3"));
    EXPECT_TRUE(store.token("inbox", "t"));
    EXPECT_EQ(store.integrityCheck(), "ok");
}

TYPED_TEST(StoreEnginesTest, RepliesLinksAndStatsAsTheyWereGiven)
{
    auto& store = *this->m_store;
    const std::int64_t now = this->now;
    store.registerInbox("inbox", this->key, "here", {}, now);
    store.addToken("inbox", "t", now + 1000, std::nullopt, "here", {}, now);
    // Three replies, expected back in the order they were added.
    for (const char* body : {"first", "second", "third"})
        ASSERT_EQ(store.addReply("inbox", "t", body, "here", {}, now).result, Store::Added::stored);
    auto replies = store.replies("inbox", "t");
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].body, "first");
    EXPECT_EQ(replies[2].body, "third");
    EXPECT_TRUE(store.deleteReply("inbox", "t", replies[1].id));
    // Deleting under the wrong token fails, because the reply belongs to t.
    EXPECT_FALSE(store.deleteReply("inbox", "other", replies[0].id));
    replies = store.replies("inbox", "t");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].body, "third");

    // A taken id is tried again with the next one.
    const auto link = [&](const char* to, const char* blob, const std::function<std::string()>& makeId) {
        return store.addLink("inbox", to, blob, "here", {}, now, makeId);
    };
    // An always-taken id: the first link gets it, and the next link must be given another.
    EXPECT_EQ(link("t", "one", [] { return std::string("SAME0000"); }).id, "SAME0000");
    int attempt = 0;
    // The generator yields SAME0000 on its first call (attempt 0) and NEXT0000 after, so the store
    // retries after a collision.
    EXPECT_EQ(link("t", "two", [&] { return attempt++ ? "NEXT0000" : "SAME0000"; }).id, "NEXT0000");
    EXPECT_EQ(store.link("SAME0000"), "one");
    // An unknown token is refused before any id is tried.
    EXPECT_EQ(link("none", "x", [] { return std::string("X"); }).result, server::Store::Added::noToken);

    // A new day is a record of the client's day; a known one is none.
    server::Store::Quotas two;
    // Each address may add two new days of statistics per day.
    two.addressRecords = 2;
    // Two new days use both of "stats"'s records.
    EXPECT_TRUE(store.addStats({{"2026-12-01", 3, 4, 50, 600, 70}, {"2026-12-02", 1, 1, 0, 10, 5}}, "stats", two, now));
    // 12-03 would be a third record, so the call is refused and adds nothing; 12-01 is not counted
    // again, as the sums below show.
    EXPECT_FALSE(store.addStats({{"2026-12-01", 3, 4, 50, 600, 70}, {"2026-12-03", 1, 1, 1, 1, 1}}, "stats", two, now));
    // A known day costs no record, so it is accepted despite the limit and adds to the sums.
    EXPECT_TRUE(store.addStats({{"2026-12-01", 3, 4, 50, 600, 70}}, "stats", two, now));
    // Another address has its own count.
    EXPECT_TRUE(store.addStats({{"2026-12-03", 1, 1, 1, 1, 1}}, "elsewhere", two, now));
    const auto day = store.stats("2026-12-01");
    ASSERT_TRUE(day);
    // Values add up: 3 + 3 shots from 288 and 290, and 600 + 600 tokens.
    EXPECT_EQ(day->shots, 6);
    EXPECT_EQ(day->tokens, 1200);
    EXPECT_EQ(store.stats("2026-12-02")->seconds, 5);
    EXPECT_EQ(store.stats("2026-12-03")->shots, 1);
    EXPECT_EQ(store.stats("2026-12-04"), std::nullopt);
}

// 16 writers at once, four packages each: into one inbox that holds 10, and
// into an inbox each from one client address that may post 5 a day.
TYPED_TEST(StoreEnginesTest, RacingWritersNeverPassTheInboxOrTheAddressLimit)
{
    const std::int64_t now = this->now;
    server::Store::Quotas quotas;
    // Generous limits, so only the 10-package inbox cap and later the address cap can refuse.
    quotas.dailyPackages = 1000;
    quotas.addressPackages = 1000;
    quotas.addressInboxes = 100;
    quotas.inboxPackages = 10;
    // inbox0 is shared; inbox1 to inbox16 belong to one writer each.
    for (int i = 0; i < 17; ++i) {
        const std::string inbox = "inbox" + std::to_string(i);
        this->m_store->registerInbox(inbox, this->key, "here", quotas, now);
        this->m_store->addToken(inbox, "t", now + 1000, std::nullopt, "here", quotas, now);
    }
    // PostgreSQL: a second store on the same database, as a second instance.
    auto second = std::is_same_v<TypeParam, PostgresEngine> ? this->m_engine.open() : nullptr;
    const auto race = [&](bool ownInboxes, const server::Store::Quotas& limits) {
        std::atomic<int> stored = 0;
        std::vector<std::thread> writers;
        for (int i = 0; i < 16; ++i)
            writers.emplace_back([&, i] {
                // On PostgreSQL, odd writers use the second store, so the limits must hold across
                // two connections.
                auto& store = (second && i % 2) ? *second : *this->m_store;
                const std::string inbox = "inbox" + std::to_string(ownInboxes ? i + 1 : 0);
                // Four uploads per writer: 64 attempts in all.
                for (int n = 0; n < 4; ++n)
                    if (store.addPackage({randomUuid(), inbox, "t", 1, now}, "fp", ownInboxes ? "there" : "here",
                                         limits, now)
                        == server::Store::Upload::stored)
                        ++stored;
            });
        for (std::thread& writer : writers)
            writer.join();
        return stored.load();
    };
    // Of 64 attempts on inbox0, exactly the inbox's 10 may succeed.
    EXPECT_EQ(race(false, quotas), 10);
    EXPECT_EQ(this->m_store->packages("inbox0").size(), 10u);
    // The second race sends from "there", which has made no uploads today. Across 16 separate
    // inboxes, only five uploads may pass.
    quotas.addressPackages = 5;
    EXPECT_EQ(race(true, quotas), 5);
}

// Links, replies and packages written and removed in several inboxes at
// once while the janitor expires what is old: none waits for another for
// ever (on PostgreSQL each keeps an inbox's row, the janitor many), and
// what each inbox holds comes out right.
TYPED_TEST(StoreEnginesTest, WritersAndTheJanitorAtOnceNeitherStallNorMiscount)
{
    const std::int64_t now = this->now, day = 86'400;
    server::Store::Quotas quotas;
    // Large enough that the address record limit never refuses a writer.
    quotas.addressRecords = 1'000'000;
    auto second = std::is_same_v<TypeParam, PostgresEngine> ? this->m_engine.open() : nullptr;
    for (int i = 0; i < 4; ++i) {
        const std::string inbox = "inbox" + std::to_string(i);
        this->m_store->registerInbox(inbox, this->key, "here", quotas, now);
        this->m_store->addToken(inbox, "t", now + day, std::nullopt, "here", quotas, now);
    }
    // Failures are counted and reported inside each thread, since an exception escaping a
    // std::thread would end the process.
    std::atomic<int> failures = 0;
    std::vector<std::thread> writers;
    // Eight writers for twenty rounds each; writer 0 also expires in every round, concurrently
    // with the rest.
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            auto& store = (second && w % 2) ? *second : *this->m_store;
            try {
                for (int n = 0; n < 20; ++n) {
                    // Each writer rotates over the four inboxes.
                    const std::string inbox = "inbox" + std::to_string((w + n) % 4);
                    // Old ones, which the janitor takes, and new ones.
                    const std::int64_t at = n % 2 ? now - 40 * day : now;
                    store.addLink(inbox, "t", std::string(100, 'l'), "here", quotas, at, [] { return randomUuid(); });
                    store.addReply(inbox, "t", std::string(10, 'r'), "here", quotas, at);
                    const std::string id = randomUuid();
                    // Added and deleted at once, so packages add nothing to what the inboxes end
                    // up holding.
                    store.addPackage({id, inbox, "t", 1, now}, "fp", "here", quotas, now);
                    store.deletePackage(inbox, id);
                    if (w == 0) {
                        server::Store::Expiry expiry;
                        expiry.now = now;
                        expiry.keepUntil = now - 30 * day;
                        expiry.linksUntil = now - 30 * day;
                        store.expire(expiry);
                    }
                }
            } catch (const std::exception& failure) {
                ++failures;
                ADD_FAILURE() << failure.what();
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);
    // A final pass removes old records written after writer 0's last expiry. Each writer's ten new
    // rounds alternate between inbox w%4 and (w+2)%4, so each inbox gets 4 × 5 = 20 links and
    // replies: 20 × 110 = 2,200 bytes.
    server::Store::Expiry expiry;
    expiry.now = now;
    expiry.keepUntil = now - 30 * day;
    expiry.linksUntil = now - 30 * day;
    this->m_store->expire(expiry);
    // 80 new links of 100 and replies of 10 are left, 20 in each inbox.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(heldBy(*this->m_store, "inbox" + std::to_string(i), "t", now), 20 * 110) << i;
}

TYPED_TEST(StoreEnginesTest, WhatAnybodyMayMakeCountsAgainstTheAddressesDayAndTheInbox)
{
    auto& store = *this->m_store;
    using Store = server::Store;
    const std::int64_t now = this->now;
    Store::Quotas quotas;
    // One new inbox per address per day, four records per address per day, and 100 bytes per
    // inbox.
    quotas.addressInboxes = 1;
    quotas.addressRecords = 4;
    quotas.inboxBytes = 100;
    EXPECT_EQ(store.registerInbox("inbox", this->key, "here", quotas, now), Store::Registration::created);
    // A second new inbox from "here" on the same day is refused.
    EXPECT_EQ(store.registerInbox("other", this->key, "here", quotas, now), Store::Registration::addressLimit);
    EXPECT_EQ(store.registerInbox("inbox", this->key, "here", quotas, now), Store::Registration::same)
        << "an inbox registered again is no new one";
    // A different address has its own count.
    EXPECT_EQ(store.registerInbox("other", this->key, "there", quotas, now), Store::Registration::created);
    // The next day the count for "here" starts again.
    EXPECT_EQ(store.registerInbox("later", this->key, "here", quotas, now + 86'400), Store::Registration::created)
        << "a new day";

    const auto reply = [&](std::size_t bytes, const char* from) {
        return store.addReply("inbox", "t", std::string(bytes, 'r'), from, quotas, now).result;
    };
    const auto link = [&](std::size_t bytes, const char* from) {
        return store.addLink("inbox", "t", std::string(bytes, 'l'), from, quotas, now, [] { return randomUuid(); }).result;
    };
    // Four records a day from "here": the token, a reply, a link, a reply.
    ASSERT_EQ(store.addToken("inbox", "t", now + 100, std::nullopt, "here", quotas, now), Store::TokenAdded::added);
    // Record two from "here"; the inbox holds 40 bytes.
    EXPECT_EQ(reply(40, "here"), Store::Added::stored);
    // Record three; the inbox holds 80 bytes.
    EXPECT_EQ(link(40, "here"), Store::Added::stored);
    EXPECT_EQ(reply(30, "there"), Store::Added::inboxFull) << "80 of the inbox's 100 bytes are held";
    // 80 + 21 is over the limit; 80 + 20 reaches exactly 100 and is allowed.
    EXPECT_EQ(store.uploadRefusal({"p", "inbox", "t", 21, now}, "fp", "there", quotas, now), Store::Upload::inboxFull);
    EXPECT_EQ(store.uploadRefusal({"p", "inbox", "t", 20, now}, "fp", "there", quotas, now), std::nullopt);
    // Record four from "here"; the inbox holds 90 bytes.
    EXPECT_EQ(reply(10, "here"), Store::Added::stored);
    // A fifth record from "here" is refused, whatever its size.
    EXPECT_EQ(link(1, "here"), Store::Added::addressLimit);
    // Tokens count as records too.
    EXPECT_EQ(store.addToken("inbox", "u", now + 100, std::nullopt, "here", quotas, now),
              Store::TokenAdded::addressLimit);
    EXPECT_EQ(store.addToken("inbox", "u", now + 100, std::nullopt, "there", quotas, now), Store::TokenAdded::added);
    // From "there"; the inbox now holds 91 bytes.
    EXPECT_EQ(link(1, "there"), Store::Added::stored);
    // Room for five more bytes across the service, so a 6-byte reply is over by one.
    quotas.storedBytes = store.storedBytes() + 5;
    EXPECT_EQ(reply(6, "there"), Store::Added::serviceFull);
    // Only the 40- and 10-byte replies were stored; refused ones leave nothing.
    EXPECT_EQ(store.replies("inbox", "t").size(), 2u);
}

// What a client stores a day is one budget of bytes, each record charged
// 1 KB besides its payload; its network's budget holds over every address
// in it.
TYPED_TEST(StoreEnginesTest, AClientAndItsNetworkSpendOneShareOfBytesADay)
{
    auto& store = *this->m_store;
    using Store = server::Store;
    const std::int64_t now = this->now;
    Store::Quotas quotas;
    // With recordCharge 1,024 this is 5,096 bytes for each address.
    quotas.addressBytes = 4 * Store::recordCharge + 1000;
    // 7,144 bytes for a network, shared by all its addresses.
    quotas.networkBytes = 6 * Store::recordCharge + 1000;
    // first and second share network "n"; elsewhere is in "m".
    const Store::Client first{"a1", "n"}, second{"a2", "n"}, elsewhere{"a3", "m"};
    const auto reply = [&](std::size_t bytes, const Store::Client& from, std::int64_t at) {
        return store.addReply("inbox", "t", std::string(bytes, 'r'), from, quotas, at).result;
    };
    // 1,024 + 1,024 + 2,024 of the first address's 5,096.
    ASSERT_EQ(store.registerInbox("inbox", this->key, first, quotas, now), Store::Registration::created);
    ASSERT_EQ(store.addToken("inbox", "t", now + 100, std::nullopt, first, quotas, now), Store::TokenAdded::added);
    EXPECT_EQ(store.addLink("inbox", "t", std::string(1000, 'l'), first, quotas, now, [] { return randomUuid(); })
                  .result,
              Store::Added::stored);
    // 4,072 already spent, plus 1 + 1,024 makes 5,097, one over the address's 5,096.
    EXPECT_EQ(reply(1, first, now), Store::Added::addressLimit);
    EXPECT_EQ(store.uploadRefusal({"p", "inbox", "t", 1, now}, "fp", first, quotas, now), Store::Upload::addressLimit);
    // Another address of the network: 2,024 more make 6,096 of its 7,144.
    EXPECT_EQ(store.addPackage({"p", "inbox", "t", 1000, now}, "fp", second, quotas, now), Store::Upload::stored);
    // 100 + 1,024 would bring the network to 7,220, over 7,144, while second's own 3,148 is within
    // its limit. The refusal still reads addressLimit.
    EXPECT_EQ(reply(100, second, now), Store::Added::addressLimit) << "the network's share";
    EXPECT_EQ(reply(100, elsewhere, now), Store::Added::stored);
    // The next day, first's budget starts again.
    EXPECT_EQ(reply(1, first, now + 86'400), Store::Added::stored) << "a new day";
}

// What an inbox holds is kept as its records come and go: by the owner,
// by a revoked token and by the janitor, each inbox its own.
TYPED_TEST(StoreEnginesTest, WhatAnInboxHoldsStaysRightAsItsRecordsComeAndGo)
{
    auto& store = *this->m_store;
    using Store = server::Store;
    const std::int64_t now = this->now, day = 86'400;
    // Two inboxes with tokens t and u each, made 40 days back. The default quotas leave no limit
    // in the way.
    for (const char* inbox : {"inbox", "other"}) {
        ASSERT_EQ(store.registerInbox(inbox, this->key, "here", {}, now - 40 * day), Store::Registration::created);
        for (const char* token : {"t", "u"})
            ASSERT_EQ(store.addToken(inbox, token, now + day, std::nullopt, "here", {}, now - 40 * day),
                      Store::TokenAdded::added);
    }
    int next = 0;
    const auto reply = [&](const char* inbox, const char* to, std::size_t bytes, std::int64_t at) {
        ASSERT_EQ(store.addReply(inbox, to, std::string(bytes, 'r'), "here", {}, at).result, Store::Added::stored);
    };
    const auto link = [&](const char* inbox, const char* to, std::size_t bytes, std::int64_t at) {
        ASSERT_EQ(store.addLink(inbox, to, std::string(bytes, 'l'), "here", {}, at,
                                [&] { return "link" + std::to_string(next++); })
                      .result,
                  Store::Added::stored);
    };
    // An inbox with no records holds nothing.
    EXPECT_EQ(heldBy(store, "inbox", "t", now), 0);
    reply("inbox", "t", 100, now);
    reply("inbox", "t", 200, now - 31 * day); // past the replies' time
    link("inbox", "t", 1000, now);
    link("inbox", "t", 2000, now - 31 * day); // past the links' time
    reply("inbox", "u", 400, now);
    link("inbox", "u", 3000, now);
    ASSERT_EQ(store.addPackage({"p", "inbox", "t", 500, now}, "fp", "here", {}, now), Store::Upload::stored);
    link("other", "t", 777, now);
    // 100 + 200 + 1,000 + 2,000 + 400 + 3,000 + 500 = 7,200 for "inbox"; "other" counts only its
    // own link.
    EXPECT_EQ(heldBy(store, "inbox", "t", now), 7200);
    EXPECT_EQ(heldBy(store, "other", "t", now), 777);

    // Replies come back oldest first, so index 0 is the 200-byte reply dated 31 days back,
    // although it was added second.
    ASSERT_TRUE(store.deleteReply("inbox", "t", store.replies("inbox", "t")[0].id));
    EXPECT_EQ(heldBy(store, "inbox", "t", now), 7000) << "the older reply, 200 bytes, deleted";
    EXPECT_TRUE(store.revokeToken("inbox", "u"));
    // Drops u's 400-byte reply and 3,000-byte link: 7,000 − 3,400 = 3,600.
    EXPECT_EQ(heldBy(store, "inbox", "t", now), 3600) << "a revoked token's reply and link";
    Store::Expiry expiry;
    expiry.now = now;
    expiry.keepUntil = now - 30 * day;
    expiry.linksUntil = now - Store::inviteSeconds;
    // Only the 2,000-byte link dated 31 days back goes, leaving 100 + 1,000 + 500 = 1,600.
    store.expire(expiry);
    EXPECT_EQ(heldBy(store, "inbox", "t", now), 1600) << "the old link";
    EXPECT_TRUE(store.deletePackage("inbox", "p"));
    // The deleted package's 500 bytes leave 1,100, and the other inbox keeps its 777.
    EXPECT_EQ(heldBy(store, "inbox", "t", now), 1100);
    EXPECT_EQ(heldBy(store, "other", "t", now), 777);
}

// An idle inbox that holds nothing goes, a link goes with its time though
// its token stays, and the ledger of signing times keeps what lies within
// an hour of the newest time taken, however far the clock has gone on.
TYPED_TEST(StoreEnginesTest, IdleInboxesOldLinksAndUsedTimesExpireEachByItsOwnRule)
{
    auto& store = *this->m_store;
    using Store = server::Store;
    const std::int64_t now = this->now, day = 86'400, hour = 3600;
    // Every inbox is made 100 days back, older than the idle cutoff below.
    const std::int64_t made = now - 100 * day;
    for (const char* inbox : {"idle", "bound", "packed", "seen", "kept"})
        ASSERT_EQ(store.registerInbox(inbox, this->key, "here", {}, made), Store::Registration::created) << inbox;
    // idle's only token is unbound and long expired, so nothing keeps the inbox.
    ASSERT_EQ(store.addToken("idle", "gone", made + day, std::nullopt, "here", {}, made), Store::TokenAdded::added);
    ASSERT_EQ(store.addToken("bound", "b", made + day, std::string("fp"), "here", {}, made), Store::TokenAdded::added);
    ASSERT_EQ(store.addToken("packed", "p", made + day, std::nullopt, "here", {}, made), Store::TokenAdded::added);
    // packed holds a package; bound holds a bound token.
    ASSERT_EQ(store.addPackage({"package", "packed", "p", 1, now - day}, "fp", "here", {}, made), Store::Upload::stored);
    // Marks "seen" as seen a day ago; an unknown inbox answers false.
    EXPECT_TRUE(store.touchInbox("seen", now - day));
    EXPECT_FALSE(store.touchInbox("never", now));
    const auto link = [&](const char* id, std::int64_t at) {
        // The link id is fixed by the caller.
        return store.addLink("bound", "b", "blob", "here", {}, at, [id] { return std::string(id); }).result;
    };
    ASSERT_EQ(link("oldLink0", now - 31 * day), Store::Added::stored);
    ASSERT_EQ(link("newLink0", now - day), Store::Added::stored);
    // The newest time taken lies two hours back: the clock stepped ahead.
    for (const std::int64_t time : {now - 2 * hour, now - 2 * hour - 1800, now - 4 * hour})
        ASSERT_TRUE(store.takeTime(this->key, time, Store::Signer::known));

    // Idle since 90 days is the cutoff, and "kept" is spared by name. Only "idle" qualifies: bound
    // has a bound token, packed a package and seen a recent touch. Only oldLink0 is older than the
    // links' cutoff.
    Store::Expiry expiry;
    expiry.now = now;
    expiry.keepUntil = now - 30 * day;
    expiry.linksUntil = now - Store::inviteSeconds;
    expiry.idleUntil = now - 90 * day;
    expiry.keepInbox = "kept";
    const Store::Expired expired = store.expire(expiry);
    EXPECT_EQ(expired.inboxes, 1);
    EXPECT_EQ(expired.links, 1);
    EXPECT_EQ(store.inboxKey("idle"), std::nullopt);
    EXPECT_FALSE(store.touchInbox("idle", now)) << "an owner's request finds it gone";
    for (const char* inbox : {"bound", "packed", "seen", "kept"})
        EXPECT_TRUE(store.inboxKey(inbox)) << inbox;
    EXPECT_EQ(store.link("oldLink0"), std::nullopt);
    EXPECT_EQ(store.link("newLink0"), "blob");
    // now − 2h is the newest time taken and is still refused.
    EXPECT_FALSE(store.takeTime(this->key, now - 2 * hour, Store::Signer::known));
    EXPECT_FALSE(store.takeTime(this->key, now - 2 * hour - 1800, Store::Signer::known)) << "within the hour before the newest";
    // now − 4h lies over an hour before the newest time taken, so the ledger dropped it and it can
    // be taken again.
    EXPECT_TRUE(store.takeTime(this->key, now - 4 * hour, Store::Signer::known)) << "an hour past the newest and the clock";
}

// A database the first release made is brought up to date when it is first
// opened: its inboxes count as seen when they were made, and an unbound
// token kept for longer than an invite lives gets an invite's lifetime.
template <typename Engine>
void firstVersionBroughtUpToDate()
{
    // A fresh engine of its own, so the old rows are written before any store opens the database.
    Engine engine;
    ASSERT_TRUE(engine.ready()) << engine.why();
    engine.makeFirstVersion();
    // far: unbound and far in the future. near: unbound, ending at 2000. bound: far in the future
    // but bound.
    engine.execute("INSERT INTO inboxes (id, sign_key, created_at) VALUES ('old', '\\x00', 1000), "
                   "('idle', '\\x00', 1000);"
                   "INSERT INTO tokens (inbox, hash, expires_at, bound_to, created_at) VALUES "
                   "('old', 'far', 999999999, NULL, 1000), ('old', 'near', 2000, NULL, 1000), "
                   "('old', 'bound', 999999999, 'fp', 1000);");
    // Opening runs the upgrade on the first-version tables.
    const auto store = engine.open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->token("old", "far"));
    // far is cut to its creation time 1000 plus an invite's lifetime plus 300.
    EXPECT_EQ(store->token("old", "far")->expiresAt, 1000 + Store::inviteSeconds + 300);
    // near already ends sooner and is left alone, as is the bound token.
    EXPECT_EQ(store->token("old", "near")->expiresAt, 2000);
    EXPECT_EQ(store->token("old", "bound")->expiresAt, 999999999);
    Store::Expiry expiry;
    expiry.now = 1500;
    expiry.idleUntil = 1000;
    // Inboxes count as seen at their creation time, 1000. The idle cutoff is strict, so 1000
    // removes none and 1001 removes "idle".
    EXPECT_EQ(store->expire(expiry).inboxes, 0);
    expiry.idleUntil = 1001;
    EXPECT_EQ(store->expire(expiry).inboxes, 1) << "the one without tokens";
    EXPECT_TRUE(store->inboxKey("old"));
}

// An older database's inboxes hold what their rows say once it is brought
// up to date, and go on counting from there.
template <typename Engine>
void heldBytesCountedOnTheUpgrade()
{
    Engine engine;
    ASSERT_TRUE(engine.ready()) << engine.why();
    engine.makeFirstVersion();
    // "old" holds a 1,000-byte package, replies of 3 and 5 bytes and an 8-byte link: 1,016 in all.
    // "empty" holds only a token.
    engine.execute("INSERT INTO inboxes (id, sign_key, created_at) VALUES ('old', '\\x00', 1000), "
                   "('empty', '\\x00', 1000);"
                   "INSERT INTO tokens (inbox, hash, expires_at, bound_to, created_at) VALUES "
                   "('old', 't', 999999999, 'fp', 1000), ('empty', 't', 999999999, 'fp', 1000);"
                   "INSERT INTO packages (id, inbox, token_hash, sender, bytes, received_at) VALUES "
                   "('p', 'old', 't', 'fp', 1000, 1000);"
                   "INSERT INTO replies (id, inbox, to_hash, body, created_at) VALUES "
                   "('r1', 'old', 't', 'abc', 1000), ('r2', 'old', 't', 'defgh', 1000);"
                   "INSERT INTO links (id, inbox, to_hash, blob, created_at) VALUES "
                   "('l1', 'old', 't', 'ijklmnop', 1000);");
    const auto store = engine.open();
    ASSERT_TRUE(store);
    EXPECT_EQ(heldBy(*store, "old", "t", 2000), 1016);
    EXPECT_EQ(heldBy(*store, "empty", "t", 2000), 0);
    // Adding 5 bytes makes 1,021, and deleting the 5-byte r2 brings it back to 1,016. The count
    // goes on from the upgraded total.
    ASSERT_EQ(store->addLink("old", "t", "qrstu", "here", {}, 2000, [] { return std::string("l2"); }).result,
              Store::Added::stored);
    EXPECT_TRUE(store->deleteReply("old", "t", "r2"));
    EXPECT_EQ(heldBy(*store, "old", "t", 2000), 1016);
}

// The upgrade templates are plain tests rather than typed ones, because they must fill the
// database before a store opens it.
TEST(SqliteStoreTest, AnOlderDatabasesInboxesHoldWhatTheirRowsSay)
{
    heldBytesCountedOnTheUpgrade<SqliteEngine>();
}

TEST(PostgresStoreTest, AnOlderDatabasesInboxesHoldWhatTheirRowsSay)
{
    heldBytesCountedOnTheUpgrade<PostgresEngine>();
}

TEST(SqliteStoreTest, ADatabaseOfTheFirstReleaseIsBroughtUpToDate)
{
    firstVersionBroughtUpToDate<SqliteEngine>();
}

// An older build noted one time for every key beside the records: the
// times up to it stay taken, also after the note is made anew.
TEST(SqliteStoreTest, TheNoteOfSigningTimesOfAnOlderBuildStillHolds)
{
    SqliteEngine engine;
    ASSERT_TRUE(engine.ready());
    // The time the older note records for every key.
    const std::int64_t noted = 1'765'000'290;
    {
        QFile note(QString::fromStdString(engine.path() + "-unrecorded"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        // The time as 20 zero-padded decimal digits and a newline, with the rest of a 4,096-byte
        // block filled with zero bytes.
        QByteArray block = QByteArray::number(qint64(noted)).rightJustified(20, '0') + '\n';
        block.resize(4096, '\0');
        ASSERT_EQ(note.write(block), block.size());
    }
    // Opened twice with a new key each time: the first opening reads the old note, and the second
    // opening reads the note the store wrote in its place.
    for (int start = 0; start < 2; ++start) {
        const auto store = engine.open();
        ASSERT_TRUE(store);
        const std::string key = "key-" + std::to_string(start);
        // The noted time and every earlier one stay taken for any key, from a known signer or a
        // stranger; the next second is free.
        EXPECT_FALSE(store->takeTime(key, noted, Store::Signer::known)) << "start " << start;
        EXPECT_FALSE(store->takeTime(key, noted - 100, Store::Signer::stranger)) << "start " << start;
        EXPECT_TRUE(store->takeTime(key, noted + 1, Store::Signer::known)) << "start " << start;
    }
    // After the store's openings, the note file is 65,536 bytes long.
    EXPECT_EQ(QFileInfo(QString::fromStdString(engine.path() + "-unrecorded")).size(), 64 * 1024);
}

TEST(PostgresStoreTest, ADatabaseOfTheFirstReleaseIsBroughtUpToDate)
{
    firstVersionBroughtUpToDate<PostgresEngine>();
}

// What instances agree on beyond the records: one janitor at a time.
TEST(PostgresStoreTest, TheJanitorsLeaseIsSharedByInstances)
{
    PostgresEngine engine;
    ASSERT_TRUE(engine.ready()) << engine.why();
    // Two connections to one database, standing for two service instances.
    const auto one = engine.open();
    const auto two = engine.open();
    ASSERT_TRUE(one && two);

    const std::int64_t now = 1'765'000'000;
    // a holds the lease from now until now + 60.
    EXPECT_TRUE(one->takeLease("janitor", "a", now, 60));
    EXPECT_FALSE(two->takeLease("janitor", "b", now + 10, 60));
    // Renewed at now + 30, so it now runs until now + 90.
    EXPECT_TRUE(one->takeLease("janitor", "a", now + 30, 60)) << "the holder renews";
    EXPECT_FALSE(two->takeLease("janitor", "b", now + 80, 60));
    // At now + 90 the lease counts as run out, and b takes it until now + 150, so a is refused at
    // now + 100.
    EXPECT_TRUE(two->takeLease("janitor", "b", now + 90, 60)) << "run out: another takes it";
    EXPECT_FALSE(one->takeLease("janitor", "a", now + 100, 60));
}

} // namespace
} // namespace tolvan::server
