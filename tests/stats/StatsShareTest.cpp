#include "stats/StatsShare.h"

#include "support/ManualClock.h"
#include "stats/StatsFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

using namespace std::chrono_literals;
using namespace tolvan;
using namespace tolvan::test;

namespace {

class StatsShareTest : public StatsFixture {
protected:
    void SetUp() override { store = openWith(waiting); }

    // Whatever a test scheduled must not outlive it: an inert clock takes
    // over the schedule.
    void TearDown() override
    {
        static ManualClock inert;
        StatsShare::start({.clock = &inert});
    }

    StatsShare::Context context()
    {
        StatsShare::Context context;
        context.store = store.get();
        context.baseUrl = base;
        context.sharing = [this] { return sharing; };
        context.now = [this] { return now; };
        context.timeout = timeout;
        return context;
    }

    QString attempt()
    {
        QFuture<QString> future = StatsShare::send(context());
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 10000));
        return future.isFinished() ? future.result() : QString();
    }

    QJsonObject lastBody() const
    {
        return server.requests().isEmpty() ? QJsonObject()
                                           : QJsonDocument::fromJson(server.requests().last().body).object();
    }

    static QStringList dayKeys(const QJsonObject& body)
    {
        QStringList keys;
        for (const QJsonValue& day : body["days"].toArray())
            keys << day["day"].toString();
        return keys;
    }

    // Today is the 14th (11:00 in Berlin), yesterday the 13th.
    const QJsonObject waiting{
        {"2025-03-11", QJsonObject{{"series", 1}, {"edits", 1}}},
        {"2025-03-12", QJsonObject{{"shots", 2}, {"areas", 3}}},
        {"2025-03-13",
         QJsonObject{{"shots", 1}, {"areas", 1}, {"chars", 10}, {"tokensSaved", 500}, {"secondsSaved", 10.5},
                     {"secrets", 4}, {"series", 2}, {"edits", 1}}},
        {"2025-03-14", QJsonObject{{"shots", 5}}},
    };
    const QJsonArray waitingBody{
        QJsonObject{{"day", "2025-03-12"}, {"shots", 2}, {"areas", 3}, {"chars", 0}, {"tokens", 0}, {"seconds", 27}},
        QJsonObject{{"day", "2025-03-13"}, {"shots", 1}, {"areas", 1}, {"chars", 10}, {"tokens", 500}, {"seconds", 11}},
    };

    LoopbackServer server;
    QUrl base = server.url("/v1");
    bool sharing = true;
    std::chrono::milliseconds timeout = 5s;
    std::unique_ptr<StatsStore> store;
};

TEST_F(StatsShareTest, AcceptedAnswersSendFinishedDaysAndMarkThroughYesterday)
{
    for (const int status : {200, 204, 400}) {
        SCOPED_TRACE(status);
        server.answer(status);
        store = openWith(waiting);
        const qsizetype before = server.requests().size();
        LogCapture log;

        EXPECT_EQ(attempt(), QStringLiteral("sent 2 · %1").arg(status));

        ASSERT_EQ(server.requests().size(), before + 1);
        const LoopbackServer::Request& request = server.requests().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/v1/stats");
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
                  (QJsonObject{{"v", 1}, {"days", waitingBody}})); // no today, no secrets, series or edits
        EXPECT_FALSE(request.body.contains(' ') || request.body.contains('\n')) << "compact";
        // Only what Qt's HTTP layer always sends, besides the content type:
        // no cookie, no credentials, nothing naming the program or the computer.
        const QList<QByteArray> allowed{"host",       "content-type",    "content-length", "connection",
                                        "user-agent", "accept-encoding", "accept-language"};
        for (const auto& [name, value] : request.headers) {
            EXPECT_TRUE(allowed.contains(name)) << name.constData();
            EXPECT_FALSE(value.toLower().contains("tolvan")) << name.constData();
        }
        EXPECT_EQ(request.header("user-agent"), "Mozilla/5.0");

        EXPECT_EQ(store->sentThrough(), "2025-03-13");
        EXPECT_EQ(open()->sentThrough(), "2025-03-13") << "the mark is saved";
        EXPECT_EQ(log.entries(),
                  QStringList{QStringLiteral("INFO app: stats shared: 2 day(s) · status %1").arg(status)});
        EXPECT_EQ(attempt(), "nothing to send") << "the series-only day lies behind the mark too";
    }
}

TEST_F(StatsShareTest, OtherAnswersLeaveTheDaysWaiting)
{
    for (const int status : {302, 401, 404, 500}) {
        SCOPED_TRACE(status);
        server.answer(status, {}, "Location: " + server.url("/elsewhere").toEncoded() + "\r\n");
        const qsizetype before = server.requests().size();
        LogCapture log;

        EXPECT_EQ(attempt(), QStringLiteral("status %1").arg(status));

        waitUntil([] { return false; }, 150); // room for a redirect to be followed, which it must not be
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().last().path, "/v1/stats");
        EXPECT_EQ(store->sentThrough(), std::nullopt);
        EXPECT_EQ(log.entries(),
                  QStringList{QStringLiteral("INFO app: stats share: status %1, tried again later").arg(status)});
    }

    // The next attempt, a day later, sends the same days and the new one.
    server.answer(200);
    now = now.addDays(1);
    EXPECT_EQ(attempt(), "sent 3 · 200");
    EXPECT_EQ(dayKeys(lastBody()), (QStringList{"2025-03-12", "2025-03-13", "2025-03-14"}));
    EXPECT_EQ(store->sentThrough(), "2025-03-14");
}

TEST_F(StatsShareTest, NoAnswerIsUnreachable)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl closedPort(QStringLiteral("http://127.0.0.1:%1/v1").arg(closed.serverPort()));
    closed.close();

    struct Case {
        const char* name;
        LoopbackServer::Mode mode;
        QUrl base;
        qint64 atLeastMs;
    };
    const std::vector<Case> cases{
        {"silence past the time-out", LoopbackServer::Mode::silent, base, 250}, // Qt's timers are coarse
        {"connection closed without an answer", LoopbackServer::Mode::close, base, 0},
        {"closed port", LoopbackServer::Mode::answer, closedPort, 0},
    };
    timeout = 300ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setMode(c.mode);
        base = c.base;
        LogCapture log;
        QElapsedTimer clock;
        clock.start();

        EXPECT_EQ(attempt(), "unreachable");

        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_EQ(store->sentThrough(), std::nullopt);
        EXPECT_EQ(log.entries(), QStringList{"INFO app: stats share: server unreachable, tried again later"});
    }
    // Qt itself sends once more when a fresh connection closes unanswered.
    EXPECT_GE(server.requests().size(), 2);
}

TEST_F(StatsShareTest, SharingOffMarksSilentlyAndLaterDaysAreSentAlone)
{
    sharing = false;
    LogCapture log;
    EXPECT_EQ(attempt(), "off");
    EXPECT_EQ(store->sentThrough(), "2025-03-13");
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());

    sharing = true;
    now = utc(2025, 3, 16, 10);
    store->addShot(1, 0, 0, 0); // the 16th: today, not sent
    EXPECT_EQ(attempt(), "sent 1 · 200");
    EXPECT_EQ(dayKeys(lastBody()), QStringList{"2025-03-14"});
}

TEST_F(StatsShareTest, NothingWaitingMarksSilently)
{
    // Only today has numbers, a minute before midnight: today is never sent.
    now = utc(2025, 3, 14, 22, 59);
    store = openWith({{"2025-03-14", QJsonObject{{"shots", 5}}}});
    LogCapture log;
    EXPECT_EQ(attempt(), "nothing to send");
    EXPECT_EQ(store->sentThrough(), "2025-03-13");

    QFile::remove(path);
    store = open();
    EXPECT_EQ(attempt(), "nothing to send");
    EXPECT_EQ(open()->sentThrough(), "2025-03-13") << "the first attempt on an empty store marks too";

    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(StatsShareTest, NoServerMarksNothing)
{
    LogCapture log;
    for (const QUrl& nothing : {QUrl(), QUrl("http://[::1")}) {
        base = nothing;
        EXPECT_EQ(attempt(), "no server");
    }
    EXPECT_EQ(store->sentThrough(), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(StatsShareTest, OneRequestCarriesTheNewestMonthAndTheMarkCoversAll)
{
    QJsonObject days;
    QDate date(2025, 2, 1);
    for (int i = 0; i < 40; ++i, date = date.addDays(1))
        days.insert(StatsStore::key(date), QJsonObject{{"shots", 1}, {"secondsSaved", i == 39 ? 700000.4 : 1.0}});
    // 2025-03-12 holds the cap case, 2025-03-08 the halves.
    days.insert("2025-03-08", QJsonObject{{"chars", 2}, {"secondsSaved", 10.5}});
    store = openWith(days);
    base = server.url("/v1///");

    EXPECT_EQ(attempt(), "sent 31 · 200");
    EXPECT_EQ(server.requests().last().path, "/v1/stats");
    const QJsonArray sent = lastBody()["days"].toArray();
    ASSERT_EQ(sent.size(), 31);
    EXPECT_EQ(sent.first()["day"], QJsonValue("2025-02-10"));
    EXPECT_EQ(sent.last()["day"], QJsonValue("2025-03-12"));
    EXPECT_EQ(sent.last()["seconds"], QJsonValue(600000));
    EXPECT_EQ(sent[26]["day"], QJsonValue("2025-03-08"));
    EXPECT_EQ(sent[26]["seconds"], QJsonValue(11));
    EXPECT_EQ(store->sentThrough(), "2025-03-13");
    EXPECT_TRUE(store->unsent("2025-03-13", 31).isEmpty());
}

TEST_F(StatsShareTest, YesterdayIsTheLocalCalendarDayBefore)
{
    struct Case {
        QDateTime now;
        QString yesterday;
    };
    const std::vector<Case> cases{
        {utc(2025, 3, 30, 22, 30), "2025-03-30"}, // 00:30 on the first summer-time day after the change
        {utc(2025, 3, 30, 21, 30), "2025-03-29"}, // 23:30 on the day of the change (23 hours long)
        {utc(2025, 3, 14, 23, 30), "2025-03-14"}, // already the 15th in Berlin
        {utc(2025, 1, 1, 10), "2024-12-31"},
        {utc(2024, 3, 1, 12), "2024-02-29"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatsShare::yesterday(c.now), c.yesterday) << c.now.toString(Qt::ISODate).toStdString();
}

// --- the schedule --------------------------------------------------------------

TEST_F(StatsShareTest, FirstAttemptAfterAMinuteThenEverySixHoursFromStart)
{
    server.answer(500); // nothing gets marked, so every attempt sends
    ManualClock clock(utc(2025, 3, 14, 10));
    StatsShare::start({.clock = &clock, .context = [this] { return context(); }});
    std::vector<std::chrono::milliseconds> pending = clock.pendingIntervals();
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(pending, (std::vector<std::chrono::milliseconds>{60s, 21600s}));

    // Moves the clock and gives the attempts it started time to arrive; an
    // extra request gets 100 ms to show itself too.
    const auto requestsAfter = [&](std::chrono::milliseconds step, qsizetype expected) {
        clock.advance(step);
        waitUntil([&] { return server.requests().size() > expected; }, 100);
        waitUntil([&] { return server.requests().size() >= expected; });
        return server.requests().size();
    };
    EXPECT_EQ(requestsAfter(59s, 0), 0);
    EXPECT_EQ(requestsAfter(1s, 1), 1);
    EXPECT_EQ(requestsAfter(21600s - 60s - 1ms, 1), 1);
    EXPECT_EQ(requestsAfter(1ms, 2), 2);
    EXPECT_EQ(requestsAfter(21600s, 3), 3);

    // Starting again replaces the schedule instead of adding a second one.
    StatsShare::start({.clock = &clock, .context = [this] { return context(); }});
    EXPECT_EQ(clock.pendingIntervals().size(), 2u);
    EXPECT_EQ(requestsAfter(60s, 4), 4);
    EXPECT_EQ(requestsAfter(21600s - 60s, 5), 5);
}

TEST_F(StatsShareTest, ShortDelaysRunOnTheRealClock)
{
    server.answer(500);
    QElapsedTimer elapsed;
    elapsed.start();
    StatsShare::start({.first = 50ms, .every = 200ms, .context = [this] { return context(); }});

    waitUntil([] { return false; }, 30);
    EXPECT_EQ(server.requests().size(), 0);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 1; }));
    EXPECT_GE(elapsed.elapsed(), 45);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 3; }));
    EXPECT_GE(elapsed.elapsed(), 350); // the first, then at 200 and 400 ms (timers are coarse)
    for (const auto& request : server.requests())
        EXPECT_EQ(dayKeys(QJsonDocument::fromJson(request.body).object()), (QStringList{"2025-03-12", "2025-03-13"}));
}

} // namespace
