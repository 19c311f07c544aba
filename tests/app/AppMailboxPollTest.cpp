// The program's mailbox poll over the mailbox client, in this process: no
// service address means no request and no timer; with the test server, the
// launch's first pass syncs the invites and the poll repeats every 120 s.
#include "app/AppDelegate.h"
#include "app/AppMailboxPoll.h"
#include "app/MailboxPoller.h"
#include "core/BuildInfo.h"
#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "mailbox/Mailbox.h"
#include "platform/FileKeyring.h"
#include "support/ManualClock.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/mailbox/MailboxServer.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

class AppMailboxPollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceKeys::shared().restart(keyring);
        Preferences::shared().setHasSeenWelcome(true);
        Preferences::shared().setVoiceEnabled(false);
        Preferences::shared().setShareStats(false);
        MailboxPoll::install(&poll);
    }
    void TearDown() override
    {
        MailboxPoll::install(nullptr);
        Mailbox::configure(Mailbox::Config::standard());
    }

    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    test::ScopedEnv noAddress{"TOLVAN_MAILBOX_URL", std::nullopt};
    FileKeyring keyring{test::homeDir() + "/poll-keyring"};
    AppMailboxPoll poll;
};

} // namespace

TEST_F(AppMailboxPollTest, NoAddressNoRequestNoTimer)
{
    if (!BuildInfo::mailboxBaseUrl().isEmpty())
        GTEST_SKIP() << "this build names a mailbox service";
    ASSERT_TRUE(InviteStore::shared().make(std::nullopt, QStringLiteral("shop")));
    Mailbox::configure(Mailbox::Config::standard());
    EXPECT_FALSE(poll.isAvailable());
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.mailboxPoller(), nullptr);
    EXPECT_FALSE(InviteStore::shared().file().inboxRegistered);
    delegate.applicationWillTerminate();
}

TEST_F(AppMailboxPollTest, AMakerWithInvitesSyncsAtLaunchAndEveryTwoMinutes)
{
    const auto invite = InviteStore::shared().make(std::nullopt, QStringLiteral("shop"));
    ASSERT_TRUE(invite);
    test::MailboxServer server(Clock::system());
    {
        test::ScopedEnv address{"TOLVAN_MAILBOX_URL", server.baseUrl().toString().toUtf8()};
        Mailbox::configure(Mailbox::Config::standard());
    }
    ASSERT_TRUE(poll.isAvailable());
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.mailboxPoller(), nullptr);
    ASSERT_NE(delegate.mailboxPoller()->timer(), nullptr);
    EXPECT_EQ(delegate.mailboxPoller()->timer()->interval(), 120'000);
    EXPECT_TRUE(waitUntil([] { return InviteStore::shared().file().invites.first().registered; }));
    EXPECT_TRUE(InviteStore::shared().file().inboxRegistered);
    // The sync comes first; the download of the inbox follows it.
    ASSERT_GE(server.log().size(), 2);
    EXPECT_EQ(server.log()[0].path, "/v1/inboxes");
    EXPECT_EQ(server.log()[1].path, "/v1/inboxes/" + InviteStore::shared().file().inbox + "/tokens");
    delegate.applicationWillTerminate();
}

TEST_F(AppMailboxPollTest, FetchIsTheClientsDownloadOnceAReceiverIsSet)
{
    struct Counting final : Mailbox::PackageReceiver {
        Mailbox::Receipt receive(const QByteArray& sealed, bool) override
        {
            received << sealed;
            return {Mailbox::Receipt::Kind::newItem, {}};
        }
        QByteArrayList received;
    } receiver;
    const auto invite = InviteStore::shared().make(std::nullopt, QStringLiteral("shop"));
    ASSERT_TRUE(invite);
    test::MailboxServer server(Clock::system());
    {
        test::ScopedEnv address{"TOLVAN_MAILBOX_URL", server.baseUrl().toString().toUtf8()};
        Mailbox::configure(Mailbox::Config::standard());
    }
    QFuture<Mailbox::SyncOutcome> synced = Mailbox::syncInvites();
    ASSERT_TRUE(waitUntil([&] { return synced.isFinished(); }));
    QFuture<Mailbox::Result<void>> posted = Mailbox::post("sealed", *invite);
    ASSERT_TRUE(waitUntil([&] { return posted.isFinished(); }));
    ASSERT_TRUE(posted.result());
    server.clearLog();

    // No receiver: nothing is fetched that nobody would keep.
    Mailbox::setReceiver(nullptr);
    QFuture<qint64> idle = poll.fetch();
    ASSERT_TRUE(waitUntil([&] { return idle.isFinished(); }));
    EXPECT_EQ(idle.result(), 0);
    EXPECT_TRUE(server.log().isEmpty());

    Mailbox::setReceiver(&receiver);
    QFuture<qint64> fetched = poll.fetch();
    ASSERT_TRUE(waitUntil([&] { return fetched.isFinished(); }));
    Mailbox::setReceiver(nullptr);
    EXPECT_EQ(fetched.result(), 1);
    EXPECT_EQ(receiver.received, QByteArrayList{"sealed"});
}
