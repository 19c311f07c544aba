// The client's own mailbox calls against the built service: the invite
// sync, a package's upload, download and delete, replies both ways, short
// links, feedback and the stats report, as two computers would make them
// (here one computer is both the maker and the reviewer).
#include "Service.h"

#include <gtest/gtest.h>

#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "mailbox/Mailbox.h"
#include "mailbox/ShortLink.h"
#include "platform/FileKeyring.h"
#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"
#include "stats/StatsShare.h"
#include "stats/StatsStore.h"
#include "support/LocalZone.h"
#include "support/QtPrinters.h"
#include "support/postgres/PrivatePostgres.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>

namespace tolvan {
namespace {

// RFC 8032, section 7.1, test 1.
const QByteArray rfcSecret = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

class Collecting final : public Mailbox::PackageReceiver {
public:
    Mailbox::Receipt receive(const QByteArray& sealed, bool userFeedback) override
    {
        received.append({sealed, userFeedback});
        return Mailbox::Receipt{Mailbox::Receipt::Kind::newItem, {}};
    }
    QList<QPair<QByteArray, bool>> received;
};

// On both engines: SQLite in the data folder, and the records in a private
// PostgreSQL server.
class ClientAgainstServiceTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (QByteArray(GetParam()) == "PostgreSQL") {
            m_postgres.emplace();
            ASSERT_TRUE(m_postgres->ready()) << m_postgres->why().toStdString();
        }
        ASSERT_EQ(m_files.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("sign"), rfcSecret),
                  Keyring::Status::success);
        ASSERT_EQ(m_files.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("seal"), QByteArray(32, 's')),
                  Keyring::Status::success);
        DeviceKeys::shared().restart(m_files);
        m_store = std::make_unique<InviteStore>(m_dir.path() + "/Invites.json");
        startService({});
        Mailbox::setReceiver(&m_receiver);
    }
    void TearDown() override
    {
        Mailbox::setReceiver(nullptr);
        Mailbox::configure(Mailbox::Config::standard());
    }

    void startService(const QStringList& options, const QString& feedbackInbox = {})
    {
        m_service.reset();
        m_service = std::make_unique<test::Service>(m_dir.path() + "/data", engineOptions() + options);
        ASSERT_TRUE(m_service->running()) << m_service->log().toStdString();
        configure(m_service->baseUrl(), feedbackInbox);
    }
    QStringList engineOptions() const
    {
        return m_postgres ? QStringList{"--postgres", m_postgres->connection()} : QStringList{};
    }
    // The records as the service keeps them, read beside it.
    std::unique_ptr<server::Store> records() const
    {
        std::string error;
        std::unique_ptr<server::Store> store;
        if (m_postgres)
            store = server::PostgresStore::open(m_postgres->connection().toStdString(), &error);
        else
            store = server::SqliteStore::open((m_dir.path() + "/data/mailbox.sqlite3").toStdString(), &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    void configure(const QUrl& base, const QString& feedbackInbox = {})
    {
        Mailbox::Config config;
        config.baseUrl = base;
        config.timeout = std::chrono::seconds(20);
        config.invites = [this]() -> InviteStore& { return *m_store; };
        config.webAddress = QStringLiteral("https://x.example");
        config.supportFile = [this](const QString& path) { return m_dir.path() + "/Support/" + path; };
        if (!feedbackInbox.isEmpty()) {
            // This computer is the developer's: its key drains the feedback.
            config.feedbackInbox = feedbackInbox;
            config.developerKey = base64url(SigningKey::fromRaw(rfcSecret)->publicKey());
        }
        Mailbox::configure(config);
    }

    template <typename T>
    static T await(QFuture<T> future)
    {
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 30'000));
        return future.result();
    }
    static void await(QFuture<void> future)
    {
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 30'000));
    }

    Invite syncedInvite()
    {
        const auto made = m_store->make(std::nullopt, QStringLiteral("Review"));
        EXPECT_TRUE(made);
        EXPECT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
        return *made;
    }

    QTemporaryDir m_dir;
    std::optional<test::PrivatePostgres> m_postgres;
    FileKeyring m_files{m_dir.path() + "/Keyring"};
    std::unique_ptr<InviteStore> m_store;
    std::unique_ptr<test::Service> m_service;
    Collecting m_receiver;
};

TEST_P(ClientAgainstServiceTest, APackageTravelsUpAndDownAndIsGoneOnceReceived)
{
    const Invite invite = syncedInvite();
    QByteArray sealed(350'000, '\0');
    for (qsizetype i = 0; i < sealed.size(); ++i)
        sealed[i] = char(i * 7 + i / 251);
    ASSERT_TRUE(await(Mailbox::post(sealed, invite)));

    EXPECT_EQ(await(Mailbox::fetch()), 1);
    ASSERT_EQ(m_receiver.received.size(), 1);
    EXPECT_TRUE(m_receiver.received[0].first == sealed);
    EXPECT_FALSE(m_receiver.received[0].second);
    EXPECT_EQ(await(Mailbox::fetch()), 0); // deleted once received
    EXPECT_EQ(m_receiver.received.size(), 1);

    // A restart keeps what was stored, and what was used.
    ASSERT_TRUE(await(Mailbox::post("second", invite)));
    startService({});
    EXPECT_EQ(await(Mailbox::fetch()), 1);
    ASSERT_EQ(m_receiver.received.size(), 2);
    EXPECT_EQ(m_receiver.received[1].first, "second");

    // Revoked and synced: the reviewer's next upload hears why.
    m_store->revoke(invite.token);
    await(Mailbox::syncInvites());
    const auto refused = await(Mailbox::post("third", invite));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure.code, "bad_token");
    EXPECT_EQ(refused.error().message(), "The invite is no longer valid: ask for a new link.");
}

TEST_P(ClientAgainstServiceTest, OverlappingSyncsAndFetchesHandEachThingOverOnceAndInOrder)
{
    // Two invites, and two syncs at once: one inbox, each token once.
    const auto first = m_store->make(std::nullopt, QStringLiteral("One"));
    const auto second = m_store->make(std::nullopt, QStringLiteral("Two"));
    ASSERT_TRUE(first && second);
    const QFuture<Mailbox::SyncOutcome> syncing = Mailbox::syncInvites();
    const QFuture<Mailbox::SyncOutcome> again = Mailbox::syncInvites();
    EXPECT_EQ(await(syncing), Mailbox::SyncOutcome{});
    EXPECT_EQ(await(again), Mailbox::SyncOutcome{});
    const std::string inbox = m_store->file().inbox.toStdString();
    EXPECT_TRUE(records()->inboxKey(inbox));

    // Packages through both, then the poll and "Check now" at once.
    const QByteArrayList sent{"one", "two", "three", "four"};
    for (qsizetype i = 0; i < sent.size(); ++i)
        ASSERT_TRUE(await(Mailbox::post(sent[i], i % 2 ? *second : *first)));
    const QFuture<qint64> poll = Mailbox::fetch();
    const QFuture<qint64> check = Mailbox::fetch();
    EXPECT_EQ(await(poll), 4);
    EXPECT_EQ(await(check), 4) << "what the run it waited for received counts";
    QByteArrayList received;
    for (const auto& [bytes, feedback] : m_receiver.received)
        received.append(bytes);
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(records()->packages(inbox).empty());
}

// Past one machine: two instances on one PostgreSQL database and one shared
// package folder serve one mailbox, whichever of them a request reaches.
TEST_P(ClientAgainstServiceTest, TwoInstancesOnPostgreSQLServeOneMailbox)
{
    if (!m_postgres)
        GTEST_SKIP() << "several instances share their records in PostgreSQL";
    test::PrivatePostgres& postgres = *m_postgres;
    test::Service second(m_dir.path() + "/data", engineOptions());
    ASSERT_TRUE(second.running()) << second.log().toStdString();
    const QUrl first = m_service->baseUrl();

    // Posted through the first, listed, fetched and deleted through the second.
    const Invite invite = syncedInvite();
    ASSERT_TRUE(await(Mailbox::post("through the first", invite)));
    configure(second.baseUrl());
    EXPECT_EQ(await(Mailbox::fetch()), 1);
    ASSERT_EQ(m_receiver.received.size(), 1);
    EXPECT_EQ(m_receiver.received[0].first, "through the first");
    configure(first);
    EXPECT_EQ(await(Mailbox::fetch()), 0) << "deleted for both";

    // Replies both ways across them, and a signing time is taken once for
    // both: the same signed request to the other instance is a replay.
    ASSERT_TRUE(await(Mailbox::postReply("a reply", invite.token)));
    configure(second.baseUrl());
    const auto replies = await(Mailbox::fetchReplies(invite));
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 1);
    const QByteArray path = "/v1/inboxes/" + m_store->file().inbox.toLatin1() + "/packages";
    test::Call list{"GET", path, {}, {}, {}, {}};
    list.signedBy(*SigningKey::fromRaw(rfcSecret), test::nowSeconds() + 250); // far from the times the client signs with
    EXPECT_EQ(test::exchange(m_service->port(), list).status, 200);
    EXPECT_EQ(test::exchange(second.port(), list).status, 401);

    // The first is killed after acknowledging a package: the second serves it.
    configure(first);
    ASSERT_TRUE(await(Mailbox::post("before the crash", invite)));
    m_service->crash();
    configure(second.baseUrl());
    EXPECT_EQ(await(Mailbox::fetch()), 1);
    EXPECT_EQ(m_receiver.received.last().first, "before the crash");

    // The database gone: "busy" with a time to come back, nothing lost; back,
    // the upload goes through.
    postgres.stop();
    test::Call again{"GET", path, {}, {}, {}, {}};
    again.signedBy(*SigningKey::fromRaw(rfcSecret), test::nowSeconds() + 251);
    const test::Answer down = test::exchange(second.port(), again);
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.head.contains("Retry-After: 5")) << down.head.toStdString();
    const auto refused = await(Mailbox::post("while the database is down", invite));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Tolvan's mailbox is busy right now. Try again in a minute.");
    ASSERT_TRUE(postgres.start());
    ASSERT_TRUE(await(Mailbox::post("after", invite)));
    EXPECT_EQ(await(Mailbox::fetch()), 1);
    EXPECT_EQ(m_receiver.received.last().first, "after");
}

TEST_P(ClientAgainstServiceTest, RepliesAndShortLinksGoBothWays)
{
    const Invite invite = syncedInvite();
    ASSERT_TRUE(await(Mailbox::post("binds the token to this sender", invite)));
    ASSERT_TRUE(await(Mailbox::postReply("first reply", invite.token)));
    ASSERT_TRUE(await(Mailbox::postReply("second reply", invite.token)));
    const auto replies = await(Mailbox::fetchReplies(invite));
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 2);
    EXPECT_EQ((*replies)[0].body, "first reply");
    EXPECT_EQ((*replies)[1].body, "second reply");
    await(Mailbox::deleteReply((*replies)[0].id, invite));
    const auto left = await(Mailbox::fetchReplies(invite));
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1);
    EXPECT_EQ(left->first().body, "second reply");

    const auto link = await(ShortLink::make(invite));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->startsWith("https://x.example/i/")) << link->toStdString();
    const auto resolved = await(ShortLink::resolve(*link));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->token, invite.token);
    const auto missing = await(Mailbox::getLink(QStringLiteral("AAAAAAAA")));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().failure.status, 404);
}

TEST_P(ClientAgainstServiceTest, FeedbackGoesIntoTheInboxTheOptionNamesAndTheDeveloperDrainsIt)
{
    const QString feedbackInbox = base64url("feedback-inbox-1");
    startService({"--feedback-inbox", feedbackInbox}, feedbackInbox);
    // Nobody has registered the feedback inbox yet: feedback is off.
    const auto off = await(Mailbox::postFeedback("too early"));
    ASSERT_FALSE(off);
    EXPECT_EQ(off.error().failure.code, "feedback_off");

    syncedInvite();
    EXPECT_EQ(await(Mailbox::fetch()), 0); // registers the feedback inbox as the developer's
    ASSERT_TRUE(await(Mailbox::postFeedback("a sealed note")));
    EXPECT_EQ(await(Mailbox::fetch()), 1);
    ASSERT_EQ(m_receiver.received.size(), 1);
    EXPECT_EQ(m_receiver.received[0].first, "a sealed note");
    EXPECT_TRUE(m_receiver.received[0].second);
}

TEST_P(ClientAgainstServiceTest, StatsReportsAreAddedUpPerDay)
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QByteArray first = today.addDays(-2).toString(Qt::ISODate).toLatin1();
    const QByteArray second = today.addDays(-1).toString(Qt::ISODate).toLatin1();
    const QByteArray report =
        R"({"v":1,"days":[{"day":")" + first + R"(","shots":3,"areas":4,"chars":50,"tokens":600,"seconds":70},)"
        R"({"day":")" + second + R"(","shots":1,"areas":1,"chars":0,"tokens":10,"seconds":5}]})";
    Mailbox::Outgoing outgoing;
    outgoing.method = "POST";
    outgoing.path = QStringLiteral("/stats");
    outgoing.body = report;
    ASSERT_TRUE(await(Mailbox::request(outgoing)));
    ASSERT_TRUE(await(Mailbox::request(outgoing)));
    outgoing.body = R"({"v":1,"days":[{"day":"someday","shots":1}]})";
    const auto refused = await(Mailbox::request(outgoing));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure.status, 400); // the client drops what will never be taken

    const auto store = records();
    ASSERT_TRUE(store);
    const auto firstDay = store->stats(first.toStdString());
    ASSERT_TRUE(firstDay);
    EXPECT_EQ(firstDay->shots, 6);
    EXPECT_EQ(firstDay->tokens, 1200);
    EXPECT_EQ(firstDay->seconds, 140);
    EXPECT_EQ(store->stats(second.toStdString())->areas, 2);
}

// The app's own upload of its finished days, from a computer whose day
// runs ahead of the service's (UTC+14: its yesterday may be the service's
// today) and from one behind it (UTC−12), each with days that waited the
// better part of a year to be sent.
TEST_P(ClientAgainstServiceTest, TheAppsStatsUploadIsTakenWhateverItsTimeZone)
{
    const QList<int> back{1, 2, 45, 300};
    std::map<std::string, std::int64_t> shots;
    for (const char* zone : {"<+14>-14", "<-12>+12"}) {
        test::LocalZone local(zone);
        const QDate today = QDateTime::currentDateTime().date();
        QJsonObject days;
        for (const int n : back)
            days.insert(StatsStore::key(today.addDays(-n)), QJsonObject{{"shots", n}, {"areas", 1}, {"chars", 2},
                                                                        {"tokensSaved", 3}, {"secondsSaved", 4}});
        const QString path = m_dir.path() + "/Stats-" + QString::number(shots.size()) + ".json";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"days", days}}).toJson());
        file.close();
        StatsStore stats(path, [] { return QDateTime::currentDateTime(); });
        StatsShare::Context context;
        context.store = &stats;
        context.baseUrl = m_service->baseUrl();
        context.sharing = [] { return true; };
        context.now = [] { return QDateTime::currentDateTime(); };
        EXPECT_EQ(await(StatsShare::send(context)), QStringLiteral("sent 4 · 200")) << zone;
        EXPECT_EQ(stats.sentThrough(), StatsShare::yesterday(context.now())) << zone;
        for (const int n : back)
            shots[StatsStore::key(today.addDays(-n)).toStdString()] += n;
    }
    const auto store = records();
    ASSERT_TRUE(store);
    for (const auto& [day, count] : shots) {
        const auto numbers = store->stats(day);
        ASSERT_TRUE(numbers) << day;
        EXPECT_EQ(numbers->shots, count) << day;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientAgainstServiceTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace tolvan
