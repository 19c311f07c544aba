#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Updates.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include "DunstControl.h"
#include "support/ManualClock.h"
#include "PrivateBus.h"
#include "RecordingServer.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::LoopbackServer;
using tolvan::test::RecordingServer;
using tolvan::test::waitUntil;

namespace {

class NotifyDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tolvan::test::inDesktopSession())
            GTEST_SKIP() << "needs the test desktop (tests/support/desktop-session)";
        dunst.clear();
    }

    // A Notify on the desktop's bus, refreshed.
    std::unique_ptr<Notify> started()
    {
        auto notify = std::make_unique<Notify>(QDBusConnection::sessionBus());
        notify->start();
        EXPECT_TRUE(waitUntil([&] { return notify->allowed().has_value(); }));
        return notify;
    }

    DunstControl dunst;
};

} // namespace

TEST_F(NotifyDesktopTest, ARunningServerAllowsPosting)
{
    const auto notify = started();
    EXPECT_EQ(notify->allowed(), true);
    EXPECT_TRUE(notify->post(Notify::Kind::speechReady, "Speech recognition is ready", "Dictate your notes"));
    EXPECT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
}

TEST_F(NotifyDesktopTest, ASecondPostOfAKindReplacesTheFirst)
{
    const auto notify = started();
    EXPECT_TRUE(notify->post(Notify::Kind::edits, "New edits", "1 edit arrived"));
    EXPECT_TRUE(notify->post(Notify::Kind::edits, "New edits", "2 edits arrived"));
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() >= 1; }));
    // Give a wrong second notification the time to show up.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(dunst.displayed(), 1);
    // Another kind stands beside it.
    EXPECT_TRUE(notify->post(Notify::Kind::editDone, "An edit is done", "Fix the header"));
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 2; }));
    dunst.run({"close-all"});
    EXPECT_EQ(dunst.newestClosed(2), "An edit is done | Fix the header\nNew edits | 2 edits arrived");
    EXPECT_FALSE(dunst.history().contains("New edits | 1 edit arrived"));
}

TEST_F(NotifyDesktopTest, ClickingANotificationOpensItsKind)
{
    const auto notify = started();
    std::optional<Notify::Kind> opened;
    notify->onOpen = [&](Notify::Kind kind) { opened = kind; };
    ASSERT_TRUE(notify->post(Notify::Kind::edits, "New edits", "3 edits arrived"));
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
    waitUntil([] { return false; }, 200); // the id of the posted notification comes back
    dunst.run({"action", "0"});
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened, Notify::Kind::edits);
}

TEST_F(NotifyDesktopTest, AServerThatLeftMakesPostingFail)
{
    // A bus and a server of this test's own, so the desktop's server stays.
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    server.setProcessEnvironment(environment);
    server.start("dunst", {});
    ASSERT_TRUE(server.waitForStarted());
    QDBusConnectionInterface* daemon = bus.connection().interface();
    ASSERT_TRUE(waitUntil([&] { return daemon->isServiceRegistered("org.freedesktop.Notifications").value(); }));

    Notify notify(bus.connection());
    notify.start();
    ASSERT_TRUE(waitUntil([&] { return notify.allowed().has_value(); }));
    EXPECT_EQ(notify.allowed(), true);
    EXPECT_TRUE(notify.post(Notify::Kind::update, "Tolvan 2.0 is out", "Install it from the Tolvan menu"));
    ASSERT_TRUE(waitUntil([&] { return DunstControl{bus.address()}.displayed() == 1; }));

    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    ASSERT_TRUE(waitUntil([&] { return !daemon->isServiceRegistered("org.freedesktop.Notifications").value(); }));
    EXPECT_FALSE(notify.post(Notify::Kind::update, "Tolvan 2.0 is out", "Install it from the Tolvan menu"));
    EXPECT_EQ(notify.allowed(), false);
}

// The desktop's server restarted after our start, now one that reads markup:
// a name in a body reaches it as text, never as a link it offers to open.
TEST_F(NotifyDesktopTest, AServerStartedAfterUsGetsBodiesItShowsAsText)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    const QString connection = QStringLiteral("notify-desktop-test-plain");
    RecordingServer plain({"body", "actions"});
    ASSERT_TRUE(plain.serve(bus.address(), connection));
    Notify notify(bus.connection());
    notify.start();
    ASSERT_TRUE(waitUntil([&] { return notify.allowed().has_value(); }));
    ASSERT_EQ(notify.allowed(), true);

    QDBusConnection::disconnectFromBus(connection);
    QDBusConnectionInterface* daemon = bus.connection().interface();
    const auto owned = [&] { return daemon->isServiceRegistered("org.freedesktop.Notifications").value(); };
    ASSERT_TRUE(waitUntil([&] { return !owned(); }));
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    server.setProcessEnvironment(environment);
    server.start("dunst", {});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(waitUntil(owned));

    EXPECT_TRUE(notify.post(Notify::Kind::edits, "New edits", "<a href=\"https://evil.example/\">Rita</a>"));
    const DunstControl dunst{bus.address()};
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
    dunst.run({"close-all"});
    // What dunst keeps is the body as it came; it reads the entities as text.
    EXPECT_EQ(dunst.newestClosed(1), "New edits | &lt;a href=\"https://evil.example/\"&gt;Rita&lt;/a&gt;");
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(5000));
}

TEST_F(NotifyDesktopTest, ANewVersionIsToldByNotification)
{
    const auto notify = started();
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("Tolvan.conf"));
    tolvan::test::ManualClock clock;
    LoopbackServer feed;
    feed.answer(200, "<rss xmlns:release=\"urn:tolvan:release\"><channel><item>"
                     "<release:version>200</release:version><release:shortVersionString>2.0</release:shortVersionString>"
                     "</item></channel></rss>");
    Updates updates(feed.url(), "1.4.2", preferences, *notify, clock);
    tolvan::test::LogCapture log;
    updates.look("launch");
    ASSERT_TRUE(waitUntil([&] { return updates.waiting().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
    dunst.run({"close-all"});
    EXPECT_EQ(dunst.newestClosed(1), "Tolvan 2.0 is out | Install it from the Tolvan menu");
    EXPECT_FALSE(log.contains("toast: Tolvan 2.0 is out — update from the Tolvan menu"));
}

#include "moc_RecordingServer.cpp"
