// News about edits on the test desktop, whose notification server (dunst)
// shows what the program posts: the reviewer's news and the first package
// a poll pass received, and what stays a toast even with a server.
#include "app/AppDelegate.h"
#include "app/FakeMailboxPoll.h"
#include "app/MailboxPoller.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "platform/FileKeyring.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include "core/DunstControl.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <csignal>

using namespace tolvan;
using tolvan::test::FakePoll;
using tolvan::test::waitUntil;

namespace {

class MailboxNewsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the test desktop (tests/support/desktop-session)";
        dunst.clear();
        Toast::setPresenter([this](const QString& text, double) { toasts << text; });
    }
    void TearDown() override { Toast::setPresenter(nullptr); }

    // The notifications shown, newest first, once they are closed.
    std::string shown(int count) const
    {
        dunst.clear();
        return dunst.newestClosed(count);
    }

    DunstControl dunst;
    QStringList toasts;
};

} // namespace

TEST_F(MailboxNewsDesktopTest, ReviewerNewsIsANotificationExceptForTheSmallSteps)
{
    Notify& notify = Notify::shared();
    notify.start();
    ASSERT_TRUE(waitUntil([&] { return notify.allowed() == true; }));
    test::LogCapture log;

    AppDelegate::tellReviewer({{"Maker", "received"}, {"Maker", "working"}, {"Maker", "received"}});
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
    EXPECT_EQ(shown(1), "Your edits are in work | Maker took your edits into work — you will hear when they are done");
    EXPECT_TRUE(log.contains("reviewer told: working ×1 of 3 · notification"));

    AppDelegate::tellReviewer({{"Anna", "done"}, {"Maker", "done"}});
    ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
    EXPECT_EQ(shown(1), "An edit is done | Maker made 2 edits — check them in My edits (the island or the menu)");

    // Accepted and received are toasts only, with a server or without.
    AppDelegate::tellReviewer({{"Maker", "accepted"}});
    AppDelegate::tellReviewer({{"Maker", "received"}});
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(dunst.displayed(), 0);
    EXPECT_EQ(toasts, (QStringList{"Maker accepted your edits — work on them starts soon", "Your edits reached Maker"}));
    EXPECT_TRUE(log.contains("reviewer told: accepted ×1 of 1 · island line"));
}

TEST_F(MailboxNewsDesktopTest, TheLaunchAnnouncesTheFirstPackageOfAPass)
{
    static FileKeyring keyring(test::homeDir() + "/news-keyring");
    DeviceKeys::shared().restart(keyring);
    ASSERT_TRUE(InviteStore::shared().make(std::nullopt, QStringLiteral("shop")));
    Preferences::shared().setHasSeenWelcome(true);
    Preferences::shared().setVoiceEnabled(false);
    Preferences::shared().setShareStats(false);

    FakePoll poll;
    poll.arriving = {{false, "Maker", 3}, {true, "Buyer", 1}};
    MailboxPoll::install(&poll);
    // The server answers only after the launch's first pass, as a loaded
    // machine's may: the news still becomes its notification, not a toast.
    const QDBusReply<uint> server
        = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.Notifications"));
    ASSERT_TRUE(server.isValid());
    ASSERT_EQ(::kill(pid_t(server.value()), SIGSTOP), 0);
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        // The pass is over (the board's sync comes after the packages').
        const bool passed = waitUntil([&] { return poll.requests.contains("syncBoard"); }, 10'000);
        ::kill(pid_t(server.value()), SIGCONT);
        ASSERT_TRUE(passed) << poll.requests.join(',').toStdString();
        EXPECT_TRUE(toasts.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return dunst.displayed() == 1; }));
        waitUntil([] { return false; }, 300); // time for a wrong second one
        EXPECT_EQ(dunst.displayed(), 1);
        EXPECT_EQ(shown(1), "New edits | Maker · screenshots: 3");
        EXPECT_EQ(poll.requests, (QStringList{"syncInvites", "fetch", "syncBoard"}));
        EXPECT_TRUE(toasts.isEmpty());
        delegate.applicationWillTerminate();
    }
    MailboxPoll::install(nullptr);
}
