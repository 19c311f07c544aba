// Invite links in the built program, run as the reviewer in a home of its
// own against the mailbox test server of this process, where the maker
// (this process, with its own home and keyring) made the invite and its
// short link:
// - opened the way the desktop opens it: a second launch with
//   "tolvan:<short link>" hands the link to the running copy, which
//   resolves it and asks; Return adds the invite;
// - typed into the walkthrough's invite page of a reviewer who has not
//   finished the walkthrough: "Add" asks, Return adds, and the page then
//   names the maker.
#include "mailbox/MailboxFixture.h"

#include "core/Preferences.h"
#include "mailbox/ShortLink.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/CopyControls.h"
#include "support/RunningCopy.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace tolvan::test {
namespace {

QString readAll(const QString& path)
{
    return QString::fromUtf8(contents(path));
}

class InviteLinkDesktopTest : public MailboxTest {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
        MailboxTest::SetUp();
        ASSERT_TRUE(m_reviewerDir.isValid());
        ASSERT_TRUE(m_hands.ok());
    }

    // An invite of the maker here, registered with the server, and its
    // short link. The program signs by the real clock: the server and the
    // maker here move to the same time first.
    std::pair<Invite, QString> newInviteLink()
    {
        m_clock.advance(std::chrono::seconds(QDateTime::currentSecsSinceEpoch() - startTime));
        const auto made = m_store->make(std::nullopt, QStringLiteral("Shop"));
        EXPECT_TRUE(made);
        EXPECT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
        const auto link = made ? await(ShortLink::make(*made)) : std::nullopt;
        EXPECT_TRUE(link);
        if (!made || !link)
            return {};
        return {*made, *link};
    }

    // The reviewer's copy, talking to this process's server.
    std::unique_ptr<RunningCopy> reviewer(const std::function<void(Preferences&)>& settings = {})
    {
        auto copy = std::make_unique<RunningCopy>(m_reviewerDir.path(), settings);
        EXPECT_TRUE(copy->made());
        copy->setEnv(QStringLiteral("TOLVAN_MAILBOX_URL"), m_server.baseUrl().toString());
        copy->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return copy;
    }

    // The copy's window that has the keyboard, 0 while another program's
    // has it.
    quint32 activeWindow(const RunningCopy& copy)
    {
        const QList<quint32> ids = m_x.property(m_x.root(), "_NET_ACTIVE_WINDOW");
        return ids.isEmpty() || !copy.windows(m_x).contains(ids.first()) ? quint32(0) : ids.first();
    }

    // Waits for the confirmation naming the maker, then for the window
    // manager to give it the keyboard, and answers it with Return.
    void confirmWithReturn(RunningCopy& copy, const Invite& made, quint32 under = 0)
    {
        const QString question = QStringLiteral("Send your edits to %1?").arg(made.name);
        ASSERT_TRUE(waitUntil([&] { return m_controls.find(copy.pid(), question).has_value(); }, 20'000))
            << m_controls.list(copy.pid()).toStdString() << copy.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return activeWindow(copy) != 0 && activeWindow(copy) != under; }, 10'000));
        waitUntil([] { return false; }, 200);
        EXPECT_FALSE(QFile::exists(recipients(copy)));
        m_hands.tapKey(ShotHands::keyReturn);
        ASSERT_TRUE(waitUntil([&] { return readAll(recipients(copy)).contains(made.id()); }, 15'000))
            << copy.log().toStdString();
        EXPECT_TRUE(waitUntil([&] { return copy.logCount(QStringLiteral("recipient added · 1 in all")) > 0; }));
    }
    static QString recipients(const RunningCopy& copy) { return copy.dataFolder() + "/Review/Recipients.json"; }

    QTemporaryDir m_reviewerDir;
    ServerView m_x;
    ShotHands m_hands;
    CopyControls m_controls;
};

TEST_F(InviteLinkDesktopTest, ASecondLaunchWithAShortLinkAsksAndReturnAdds)
{
    const auto [made, link] = newInviteLink();
    ASSERT_FALSE(link.isEmpty());
    const auto copy = reviewer();
    ASSERT_TRUE(copy->start()) << copy->log().toStdString();

    ASSERT_TRUE(copy->hand({"tolvan:" + link}));
    const QString id = ShortLink::parts(link)->id;
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests("GET", "/links/" + id).isEmpty(); }, 20'000))
        << copy->log().toStdString();
    confirmWithReturn(*copy, made);
    EXPECT_TRUE(waitUntil([&] { return readAll(copy->home() + "/.config/Tolvan/Tolvan.conf").contains("mode=review"); }));
    EXPECT_EQ(copy->errorLines(), QStringList());
    EXPECT_EQ(copy->stop(), 0);
}

TEST_F(InviteLinkDesktopTest, AddOnTheWalkthroughsInvitePageAsksAndReturnAdds)
{
    const auto [made, link] = newInviteLink();
    ASSERT_FALSE(link.isEmpty());
    const auto copy = reviewer([](Preferences& prefs) {
        prefs.setHasSeenWelcome(false);
        prefs.setModeRaw(QStringLiteral("review"));
        prefs.setOnboardingStep(QStringLiteral("invite"));
    });
    ASSERT_TRUE(copy->start()) << copy->log().toStdString();

    // The page's field is the one text field of the walkthrough. Keys go
    // where the window manager has put the focus: to the walkthrough only
    // once it is the active window.
    ASSERT_TRUE(m_controls.click(m_hands, copy->pid(), QString(), QStringLiteral("text")))
        << m_controls.list(copy->pid()).toStdString();
    quint32 walkthrough = 0;
    ASSERT_TRUE(waitUntil([&] { return (walkthrough = activeWindow(*copy)) != 0; }, 10'000));
    waitUntil([] { return false; }, 200);
    m_hands.type(link);
    ASSERT_TRUE(m_controls.click(m_hands, copy->pid(), QStringLiteral("Add"), QStringLiteral("push button")))
        << m_controls.list(copy->pid()).toStdString();
    confirmWithReturn(*copy, made, walkthrough);

    // The page now shows the maker added.
    EXPECT_TRUE(waitUntil([&] { return m_controls.find(copy->pid(), QStringLiteral("Added")).has_value(); }, 10'000))
        << m_controls.list(copy->pid()).toStdString();
    if (const auto shot = Platform::shared().screenGrabber()->grab(QRect(0, 0, 1920, 1080))) {
        QDir().mkpath(QStringLiteral("/tmp/review-road-png"));
        shot->save(QStringLiteral("/tmp/review-road-png/welcome-invite-added.png"));
    }
    EXPECT_EQ(copy->errorLines(), QStringList());
    EXPECT_EQ(copy->stop(), 0);
}

} // namespace
} // namespace tolvan::test
