// The mailbox poll over a fake mailbox that counts its requests: what one
// pass asks for in each situation, the one announcement of a pass, steps
// that fail or never end, and how the launch starts the poll.
#include "app/AppDelegate.h"
#include "app/FakeMailboxPoll.h"
#include "app/MailboxPoller.h"
#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "platform/FileKeyring.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

using namespace tolvan;
using tolvan::test::FakePoll;
using tolvan::test::waitUntil;

namespace {

class MailboxPollerTest : public ::testing::Test {
protected:
    // Builds a poller over the fixture's fake poll. The lambdas read hasInvites at each call, so a
    // change between or during passes is seen, and every announced item is appended to announced.
    std::unique_ptr<MailboxPoller> poller(bool developer = false)
    {
        return std::make_unique<MailboxPoller>(
            poll, developer, [this] { return hasInvites; },
            [this](const MailboxPoll::Item& item) { announced << item; });
    }
    // Runs the event loop long enough for every ready step of a pass.
    static void settle() { waitUntil([] { return false; }, 100); }

    // Shared by all the fixture's pollers: the tests set its flags before a pass and read back the
    // requests it recorded, in order, and how many passes it saw.
    FakePoll poll;
    bool hasInvites = false;
    QList<MailboxPoll::Item> announced;
};

} // namespace

TEST_F(MailboxPollerTest, EachSituationAsksForItsOwnRequests)
{
    // The three requests a pass makes when invites exist, in the order they are made.
    const QStringList everything{"syncInvites", "fetch", "syncBoard"};
    struct Case {
        const char* name;
        bool waiting;
        bool invites;
        bool developer;
        QStringList requests;
    };
    // The table says fetchReplies comes only when sent edits wait and comes first; invites add all
    // three; the developer's computer without invites gets fetch and syncBoard but no syncInvites.
    const Case cases[] = {
        {"nothing open, no invites, not the developer's", false, false, false, {}},
        {"sent edits wait", true, false, false, {"fetchReplies"}},
        {"invites made", false, true, false, everything},
        {"the developer's without invites", false, false, true, {"fetch", "syncBoard"}},
        {"both", true, true, false, QStringList{"fetchReplies"} + everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        poll.requests.clear();
        poll.waiting = c.waiting;
        hasInvites = c.invites;
        // A fresh poller for each case, and the requests were cleared above, so nothing carries
        // over from an earlier case.
        const auto p = poller(c.developer);
        p->pass();
        settle();
        EXPECT_EQ(poll.requests, c.requests);
    }
    // No case set poll.arriving, so no pass received anything to announce.
    EXPECT_TRUE(announced.isEmpty());
}

TEST_F(MailboxPollerTest, StartsAtOnceAndRepeatsEveryTwoMinutesWithoutARequest)
{
    const auto p = poller();
    // No timer exists until start is called.
    EXPECT_EQ(p->timer(), nullptr);
    p->start();
    // start runs one pass at once, then leaves a repeating timer of 120000 ms, that is two
    // minutes.
    EXPECT_EQ(poll.passes, 1);
    ASSERT_NE(p->timer(), nullptr);
    EXPECT_TRUE(p->timer()->isActive());
    EXPECT_EQ(p->timer()->interval(), 120'000);
    p->start();
    EXPECT_EQ(poll.passes, 1) << "a second start makes no second timer";

    // A 5 ms interval lets several timed passes happen within the wait; with no invites and
    // nothing waiting, none of them makes a request.
    p->timer()->setInterval(5);
    ASSERT_TRUE(waitUntil([&] { return poll.passes >= 4; }));
    EXPECT_TRUE(poll.requests.isEmpty());
}

TEST_F(MailboxPollerTest, AnnouncesOnlyTheFirstPackageOfAPass)
{
    hasInvites = true;
    // The inbox already holds an item, but only what arrives in this pass can be announced, and of
    // the two arrivals only the first, Maker's.
    poll.inbox = {{false, "Old", 1}};
    poll.arriving = {{false, "Maker", 3}, {true, "Buyer", 1}};
    const auto p = poller();
    p->pass();
    // Three requests mean the invite steps have all run.
    ASSERT_TRUE(waitUntil([&] { return poll.requests.size() == 3; }));
    settle();
    EXPECT_EQ(announced, (QList<MailboxPoll::Item>{{false, "Maker", 3}}));

    // A pass that receives nothing announces nothing, though the inbox is full.
    p->pass();
    settle();
    EXPECT_EQ(announced.size(), 1);
}

TEST_F(MailboxPollerTest, AFailedOrCancelledStepDoesNotEndThePass)
{
    hasInvites = true;
    poll.waiting = true;
    // The replies step is cancelled and the fetch fails, yet every later step still runs in order.
    poll.cancelReplies = true;
    poll.failFetch = true;
    poll.arriving = {{false, "Maker", 3}};
    const auto p = poller();
    p->pass();
    settle();
    EXPECT_EQ(poll.requests, (QStringList{"fetchReplies", "syncInvites", "fetch", "syncBoard"}));
    EXPECT_TRUE(announced.isEmpty()) << "a failed fetch received nothing";
}

TEST_F(MailboxPollerTest, PassesOverlapWhileTheNetworkIsSlow)
{
    hasInvites = true;
    poll.waiting = true;
    // Each fetchReplies is held open; poll.held keeps them in the order the passes made them.
    poll.holdReplies = true;
    const auto p = poller();
    p->pass();
    p->pass();
    settle();
    EXPECT_EQ(poll.requests, (QStringList{"fetchReplies", "fetchReplies"})) << "the second pass does not wait";

    // The invites are withdrawn meanwhile: the passes read that afresh.
    hasInvites = false;
    // The second pass's reply finishes first; that pass reads hasInvites again, now false, so it
    // skips syncInvites and asks only fetch and syncBoard.
    poll.held[1]->finish();
    settle();
    EXPECT_EQ(poll.requests, (QStringList{"fetchReplies", "fetchReplies", "fetch", "syncBoard"}));
    poll.held[0]->finish();
    settle();
    // The first pass then goes on too, giving two fetches in all.
    EXPECT_EQ(poll.requests.count("fetch"), 2);
}

TEST_F(MailboxPollerTest, TheDevelopersComputerIsRecognisedByTheExactKey)
{
    // The match is on exact text: standard Base64 or a trailing "=" gives other text and no match,
    // and an empty key or empty developer text never matches.
    const QByteArray key(32, '\xfb');
    const QString text = base64url(key); // holds "-" and "_"
    struct Case {
        const char* name;
        QByteArray publicKey;
        QString developerKey;
        bool developers;
    };
    const Case cases[] = {
        {"same key", key, text, true},
        {"no key built in", key, "", false},
        {"no identity", {}, text, false},
        {"another key", QByteArray(32, 'a'), text, false},
        {"standard Base64 of the same key", key, QString::fromLatin1(key.toBase64()), false},
        {"padded", key, text + "=", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailboxPoller::isDevelopersKey(c.publicKey, c.developerKey), c.developers) << c.name;
}

TEST(MailboxLaunch, PollsOnlyAnInstalledUsableMailboxAndSeesNewInvites)
{
    // The launches below run with DISPLAY removed from the environment.
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    Preferences::shared().setHasSeenWelcome(true);
    Preferences::shared().setVoiceEnabled(false);
    Preferences::shared().setShareStats(false);
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(delegate.mailboxPoller(), nullptr) << "no mailbox installed";
    }
    FakePoll poll;
    MailboxPoll::install(&poll);
    {
        // Installed but not available: the launch makes no poller and runs no pass.
        poll.available = false;
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(delegate.mailboxPoller(), nullptr) << "a mailbox without a usable address";
        EXPECT_EQ(poll.passes, 0);
    }
    {
        poll.available = true;
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.mailboxPoller(), nullptr);
        EXPECT_EQ(delegate.mailboxPoller()->timer()->interval(), 120'000);
        // The launch starts its poller, so one pass has already run.
        EXPECT_EQ(poll.passes, 1);
        waitUntil([] { return false; }, 100);
        EXPECT_TRUE(poll.requests.isEmpty()) << "no invites and nothing sent: no request";

        // Keys of its own for signing the invite; they last as long as the process.
        static FileKeyring keyring(test::homeDir() + "/mailbox-keyring");
        // Making an invite needs keys to sign it.
        DeviceKeys::shared().restart(keyring);
        ASSERT_TRUE(InviteStore::shared().make(std::nullopt, QStringLiteral("shop")));
        // A manual pass now finds the new invite and makes all three invite requests.
        delegate.mailboxPoller()->pass();
        EXPECT_TRUE(waitUntil([&] { return poll.requests.size() == 3; }));
        EXPECT_EQ(poll.requests, (QStringList{"syncInvites", "fetch", "syncBoard"}));
    }
    // Uninstalled so later tests launch without this fake.
    MailboxPoll::install(nullptr);
}
