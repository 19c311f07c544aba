#include "core/Updates.h"

#include "core/Notify.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/WaitUntil.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>

using namespace tolvan;
using namespace std::chrono_literals;
using tolvan::test::LogCapture;
using tolvan::test::LoopbackServer;
using tolvan::test::ManualClock;
using tolvan::test::waitUntil;

namespace {

QByteArray appcast(const QList<std::pair<QByteArray, QByteArray>>& versions)
{
    QByteArray items;
    for (const auto& [display, build] : versions) {
        items += "<item><title>Tolvan " + display + "</title><link>https://tolvan.example/releases/" + display
                 + "</link><release:version>" + build + "</release:version><release:shortVersionString>" + display
                 + "</release:shortVersionString></item>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:release=\"urn:tolvan:release\">"
           "<channel><title>Tolvan</title>"
           + items + "</channel></rss>\n";
}

class UpdatesTest : public ::testing::Test {
protected:
    std::unique_ptr<Updates> make(QUrl feed)
    {
        return std::make_unique<Updates>(std::move(feed), "1.4.2", preferences, notify, clock);
    }
    std::unique_ptr<Updates> make() { return make(server.url("/appcast.xml")); }

    // Waits for the feed reader to finish what it started.
    void settle(Updates& updates) { ASSERT_TRUE(waitUntil([&] { return updates.canCheck(); })); }

    QString told() const
    {
        return QSettings(preferences.fileName(), QSettings::IniFormat).value("updateToldVersion").toString();
    }

    QTemporaryDir dir;
    Preferences preferences{dir.filePath("Tolvan.conf")};
    // Never refreshed, so posting is refused and the news goes to a toast.
    Notify notify{QDBusConnection(QString())};
    ManualClock clock;
    LoopbackServer server;
};

} // namespace

TEST_F(UpdatesTest, WithoutAFeedThereIsNoReader)
{
    const auto updates = make(QUrl());
    LogCapture log;
    updates->start();
    EXPECT_TRUE(clock.pendingIntervals().empty());
    updates->look("launch");
    updates->menuOpened();
    updates->check();
    EXPECT_FALSE(updates->hasReader());
    EXPECT_FALSE(updates->canCheck());
    EXPECT_EQ(log.entries(), QStringList({"INFO app: updates: check skipped (debug build)"}));
}

TEST_F(UpdatesTest, LooksAtLaunchThenEverySixHours)
{
    server.answer(200, appcast({{"1.4.2", "142"}}));
    const auto updates = make();
    updates->start();
    EXPECT_TRUE(updates->canCheck());
    LogCapture log;
    clock.advance(59s);
    EXPECT_EQ(server.requests().size(), 0);
    clock.advance(1s);
    settle(*updates);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(updates->lastLook(), clock.now());
    clock.advance(6h - 60s);
    settle(*updates);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(log.entries(), QStringList({
                                 "INFO app: updates: looking at the feed (launch)",
                                 "INFO app: updates: up to date",
                                 "INFO app: updates: looking at the feed (every 6 hours)",
                                 "INFO app: updates: up to date",
                             }));
}

TEST_F(UpdatesTest, MenuLooksOnlyAfterHalfAnHour)
{
    server.answer(200, appcast({}));
    const auto updates = make();
    updates->menuOpened(); // no look yet: nothing to measure from
    EXPECT_EQ(server.requests().size(), 0);
    updates->look("launch");
    settle(*updates);
    clock.advance(20min);
    updates->menuOpened();
    clock.advance(10min);
    updates->menuOpened(); // exactly 1800 s: not more than that
    EXPECT_EQ(server.requests().size(), 1);
    LogCapture log;
    clock.advance(1s);
    updates->menuOpened();
    settle(*updates);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(log.contains("updates: looking at the feed (menu opened)"));
}

TEST_F(UpdatesTest, AutomaticChecksOffMeansNoLooksButTheUserCheckWorks)
{
    server.answer(200, appcast({{"2.0", "200"}}));
    const auto updates = make();
    EXPECT_TRUE(updates->automaticChecks());
    updates->setAutomaticChecks(false);
    updates->start();
    clock.advance(13h);
    updates->look("every 6 hours");
    updates->menuOpened();
    EXPECT_EQ(server.requests().size(), 0);

    std::optional<Updates::Answer> answer;
    QObject::connect(updates.get(), &Updates::answered, [&](const Updates::Answer& a) { answer = a; });
    updates->check();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Updates::Answer::Outcome::newer);
    EXPECT_EQ(answer->version, "2.0");
    EXPECT_EQ(answer->page, QUrl("https://tolvan.example/releases/2.0"));
    EXPECT_EQ(answer->message(), "Tolvan 2.0 is out.");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdatesTest, ANewVersionIsToldOncePerVersion)
{
    server.answer(200, appcast({{"1.4.2", "142"}, {"2.0", "200"}}));
    auto updates = make();
    int waitingChanges = 0;
    QObject::connect(updates.get(), &Updates::waitingChanged, [&] { ++waitingChanges; });
    LogCapture log;
    updates->look("launch");
    settle(*updates);
    EXPECT_EQ(updates->waiting(), "2.0");
    EXPECT_EQ(told(), "2.0");
    EXPECT_EQ(log.entries(), QStringList({
                                 "INFO app: updates: looking at the feed (launch)",
                                 "INFO app: updates: found 2.0 (200)",
                                 "INFO app: updates: 2.0 waiting in the menu",
                                 "INFO app: toast: Tolvan 2.0 is out — update from the Tolvan menu",
                             }));

    // The same version again: nothing new.
    LogCapture again;
    updates->look("every 6 hours");
    settle(*updates);
    EXPECT_EQ(again.entries().size(), 2);
    EXPECT_EQ(waitingChanges, 1);

    // A new run finds it again: the menu shows it, the user is not told twice.
    updates = make();
    LogCapture nextRun;
    updates->look("launch");
    settle(*updates);
    EXPECT_EQ(updates->waiting(), "2.0");
    EXPECT_TRUE(nextRun.contains("updates: 2.0 waiting in the menu"));
    EXPECT_FALSE(nextRun.contains("toast: Tolvan 2.0 is out — update from the Tolvan menu"));

    // 2.1 is told again.
    server.answer(200, appcast({{"2.1", "210"}, {"2.0", "200"}}));
    LogCapture newer;
    updates->look("every 6 hours");
    settle(*updates);
    EXPECT_EQ(updates->waiting(), "2.1");
    EXPECT_EQ(told(), "2.1");
    EXPECT_TRUE(newer.contains("toast: Tolvan 2.1 is out — update from the Tolvan menu"));

    // Nothing newer any more (the copy was updated by hand): the dot goes.
    server.answer(200, appcast({{"1.4.2", "142"}}));
    updates->look("every 6 hours");
    settle(*updates);
    EXPECT_EQ(updates->waiting(), std::nullopt);
}

TEST_F(UpdatesTest, BadFeedsGiveNoVersionAndOneLine)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QByteArray headers;
        QString line;
    };
    const Case cases[] = {
        {"not XML", 200, "<rss><channel><item>", {}, "ERROR app: updates: stopped, code 1000"},
        {"not an appcast", 200, "<html><body>hello</body></html>", {}, "ERROR app: updates: stopped, code 1000"},
        {"huge", 200, QByteArray(3 << 20, ' '), {}, "ERROR app: updates: stopped, code 1001"},
        {"redirect", 302, "", "Location: https://elsewhere.example/appcast.xml\r\n",
         "ERROR app: updates: stopped, code 302"},
        {"missing", 404, "no", {}, "ERROR app: updates: stopped, code 404"},
        {"no version", 200, appcast({{"", ""}, {"soon", "x"}}), {}, "INFO app: updates: up to date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.status, c.body, c.headers);
        const auto updates = make();
        LogCapture log;
        updates->look("launch");
        settle(*updates);
        EXPECT_EQ(log.entries(), QStringList({"INFO app: updates: looking at the feed (launch)", c.line}));
        EXPECT_EQ(updates->waiting(), std::nullopt);
    }
    server.answer(200, appcast({}));
    const auto reachable = make(QUrl("http://127.0.0.1:1/appcast.xml"));
    LogCapture log;
    std::optional<Updates::Answer> answer;
    QObject::connect(reachable.get(), &Updates::answered, [&](const Updates::Answer& a) { answer = a; });
    reachable->check();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Updates::Answer::Outcome::failed);
    EXPECT_EQ(answer->code, int(QNetworkReply::ConnectionRefusedError));
    EXPECT_EQ(log.entries().size(), 1);
}

TEST_F(UpdatesTest, UserCheckAnswersAndClearsTheWaitingVersion)
{
    server.answer(200, appcast({{"2.0", "200"}}));
    const auto updates = make();
    updates->look("launch");
    settle(*updates);
    ASSERT_EQ(updates->waiting(), "2.0");

    std::optional<Updates::Answer> answer;
    QObject::connect(updates.get(), &Updates::answered, [&](const Updates::Answer& a) { answer = a; });
    LogCapture log;
    updates->check();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Updates::Answer::Outcome::newer);
    EXPECT_EQ(updates->waiting(), std::nullopt);
    // The user's check tells nothing twice: no second toast.
    EXPECT_EQ(log.entries(), QStringList({"INFO app: updates: found 2.0 (200)"}));

    server.answer(200, appcast({{"1.4.2", "142"}}));
    answer.reset();
    updates->check();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->outcome, Updates::Answer::Outcome::upToDate);
    EXPECT_EQ(answer->message(), "Tolvan is up to date.");
}

TEST_F(UpdatesTest, UserCheckWaitsForARunningLook)
{
    server.answer(200, appcast({{"2.0", "200"}}));
    server.setMode(LoopbackServer::Mode::silent);
    const auto updates = make();
    updates->look("launch");
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_FALSE(updates->canCheck());

    std::optional<Updates::Answer> answer;
    QObject::connect(updates.get(), &Updates::answered, [&](const Updates::Answer& a) { answer = a; });
    updates->check();
    clock.advance(9s);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1) << "the check waits";
    // After 10 s the check takes the look's place.
    server.setMode(LoopbackServer::Mode::answer);
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(answer->outcome, Updates::Answer::Outcome::newer);
    settle(*updates);
    EXPECT_EQ(updates->waiting(), std::nullopt);
}

TEST(UpdateFeed, PicksTheNewestNewerItem)
{
    const QByteArray enclosureOnly =
        "<rss xmlns:release=\"urn:tolvan:release\"><channel>"
        "<item><enclosure url=\"https://x/a.tar\" release:version=\"300\" release:shortVersionString=\"3.0\"/></item>"
        "</channel></rss>";
    struct Case {
        const char* name;
        QByteArray feed;
        QString current;
        std::optional<QString> newest;
    };
    const Case cases[] = {
        {"unordered items", appcast({{"2.0", "200"}, {"2.10", "210"}, {"2.9", "209"}}), "1.4.2", "2.10"},
        {"same version", appcast({{"1.4.2", "142"}}), "1.4.2", std::nullopt},
        {"older only", appcast({{"1.4.1", "141"}}), "1.4.2", std::nullopt},
        {"longer version", appcast({{"1.4.2.1", "1421"}}), "1.4.2", "1.4.2.1"},
        {"versions on the enclosure", enclosureOnly, "2.0", "3.0"},
        {"versions under another prefix and namespace",
         QByteArray(appcast({{"2.5", "250"}})).replace("release", "feed"),
         "2.0", "2.5"},
        {"suffixes are not versions", appcast({{"2.0beta", "200"}}), "1.0", std::nullopt},
        {"own version unknown", appcast({{"2.0", "200"}}), "", std::nullopt},
        {"empty channel", appcast({}), "1.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateFeed::Result result = UpdateFeed::parse(c.feed, c.current);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->has_value() ? std::optional((*result)->displayVersion) : std::nullopt, c.newest);
    }
    const auto withPage = UpdateFeed::parse(appcast({{"2.0", "200"}}), "1.0");
    EXPECT_EQ(**withPage, (UpdateFeed::Item{"200", "2.0", QUrl("https://tolvan.example/releases/2.0")}));
    // Only a web page is offered as the release's page.
    const QByteArray scriptLink = "<rss><channel><item><link>javascript:alert(1)</link>"
                                  "<version>5</version></item></channel></rss>";
    EXPECT_EQ((*UpdateFeed::parse(scriptLink, "1"))->page, QUrl());
}
