// The walkthrough's invite page in the built program: a reviewer who has
// not finished the walkthrough starts Tolvan, which opens it on the invite
// page; the link from the maker (this process, with its own home and keys,
// on the mailbox test server) is typed into the page's field, "Add" asks
// to confirm, Return adds the invite, and the page then names the maker.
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

class WelcomeInviteDesktopTest : public MailboxTest {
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

    QTemporaryDir m_reviewerDir;
    ShotHands m_hands;
    CopyControls m_controls;
};

TEST_F(WelcomeInviteDesktopTest, AddOnTheInvitePageAsksAndReturnAddsTheMaker)
{
    // The program signs by the real clock; the server and the maker here
    // move to the same time.
    m_clock.advance(std::chrono::seconds(QDateTime::currentSecsSinceEpoch() - startTime));
    const auto made = m_store->make(std::nullopt, QStringLiteral("Shop"));
    ASSERT_TRUE(made);
    ASSERT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
    const auto link = await(ShortLink::make(*made));
    ASSERT_TRUE(link);

    RunningCopy reviewer(m_reviewerDir.path(), [](Preferences& prefs) {
        prefs.setHasSeenWelcome(false);
        prefs.setModeRaw(QStringLiteral("review"));
        prefs.setOnboardingStep(QStringLiteral("invite"));
    });
    ASSERT_TRUE(reviewer.made());
    reviewer.setEnv(QStringLiteral("TOLVAN_MAILBOX_URL"), m_server.baseUrl().toString());
    reviewer.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(reviewer.start()) << reviewer.log().toStdString();

    // The page's field is the one text field of the walkthrough.
    ASSERT_TRUE(m_controls.click(m_hands, reviewer.pid(), QString(), QStringLiteral("text")))
        << m_controls.list(reviewer.pid()).toStdString();
    // Keys go where the window manager has put the focus: to the
    // walkthrough only once it is the active window.
    ServerView server;
    const auto active = [&] {
        const QList<quint32> ids = server.property(server.root(), "_NET_ACTIVE_WINDOW");
        return ids.isEmpty() || !reviewer.windows(server).contains(ids.first()) ? quint32(0) : ids.first();
    };
    quint32 walkthrough = 0;
    ASSERT_TRUE(waitUntil([&] { return (walkthrough = active()) != 0; }, 10'000));
    waitUntil([] { return false; }, 200);
    m_hands.type(*link);
    ASSERT_TRUE(m_controls.click(m_hands, reviewer.pid(), QStringLiteral("Add"), QStringLiteral("push button")))
        << m_controls.list(reviewer.pid()).toStdString();

    // The confirmation names whose key the link carries; Return adds it.
    const QString id = ShortLink::parts(*link)->id;
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests("GET", "/links/" + id).isEmpty(); }, 20'000))
        << link->toStdString() << "\n" << m_controls.list(reviewer.pid()).toStdString();
    const QString question = QStringLiteral("Send your edits to %1?").arg(made->name);
    ASSERT_TRUE(waitUntil([&] { return m_controls.find(reviewer.pid(), question).has_value(); }, 20'000))
        << m_controls.list(reviewer.pid()).toStdString();
    const QString recipients = reviewer.dataFolder() + "/Review/Recipients.json";
    EXPECT_FALSE(QFile::exists(recipients));
    ASSERT_TRUE(waitUntil([&] { return active() != 0 && active() != walkthrough; }, 10'000));
    waitUntil([] { return false; }, 200);
    m_hands.tapKey(ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return QString::fromUtf8(contents(recipients)).contains(made->id()); }, 15'000))
        << reviewer.log().toStdString();

    // The page now shows the maker added, and the field is empty again.
    EXPECT_TRUE(waitUntil([&] { return m_controls.find(reviewer.pid(), QStringLiteral("Added")).has_value(); }, 10'000))
        << m_controls.list(reviewer.pid()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return reviewer.logCount(QStringLiteral("recipient added · 1 in all")) > 0; }));
    if (const auto shot = Platform::shared().screenGrabber()->grab(QRect(0, 0, 1920, 1080))) {
        QDir().mkpath(QStringLiteral("/tmp/review-road-png"));
        shot->save(QStringLiteral("/tmp/review-road-png/welcome-invite-added.png"));
    }
    EXPECT_EQ(reviewer.errorLines(), QStringList());
    EXPECT_EQ(reviewer.stop(), 0);
}

} // namespace
} // namespace tolvan::test
