// The built program with no mailbox service (as a build that names none, the
// default): the maker opens "Edits", "Invite a reviewer…", "Make the link".
// One invite is made, the alert says what review mode needs and how to get
// it, and the program goes on running. Answering the dialog once opened the
// link's alert inside the dialog's own closing, which answered the dialog
// again, and again: thousands of invites, then the program's end.
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/CopyControls.h"
#include "support/RunningCopy.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/WindowShot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvan::test {
namespace {

// The invites in the program's store as its file holds them, one "token"
// each: read as bytes, since a store opened here would set a file it cannot
// read aside, under the program's feet.
qsizetype invitesIn(const QString& path)
{
    return QString::fromUtf8(contents(path)).count(QStringLiteral("\"token\""));
}

TEST(InviteWithoutMailboxDesktopTest, MakeTheLinkMakesOneInviteAndSaysHowToGetAMailbox)
{
    if (!inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    ASSERT_TRUE(QFileInfo(tolvanProgram()).isExecutable()) << tolvanProgram().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ShotHands hands;
    ASSERT_TRUE(hands.ok());
    ServerView server;
    CopyControls controls;

    const QString shop = home.path() + "/shop";
    RunningCopy maker(home.path(), [&](Preferences& prefs) { prefs.selectProject(shop); }, QStringLiteral("shop"));
    ASSERT_TRUE(maker.made());
    // Empty whatever the build names: no mailbox service.
    maker.setEnv(QStringLiteral("TOLVAN_MAILBOX_URL"), QString());
    maker.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(maker.start()) << maker.log().toStdString();

    ASSERT_TRUE(maker.hand({QStringLiteral("--taskbar-action=edits")}));
    ASSERT_TRUE(controls.click(hands, maker.pid(), QStringLiteral("Invite a reviewer…"), QStringLiteral("push button")))
        << controls.list(maker.pid()).toStdString() << maker.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return controls.find(maker.pid(), QStringLiteral("Make the link")).has_value(); },
                          15'000))
        << controls.list(maker.pid()).toStdString();
    waitUntil([] { return false; }, 300);
    hands.tapKey(ShotHands::keyReturn);

    const QString told = QStringLiteral("Review mode needs a mailbox service");
    const bool shown = waitUntil([&] { return controls.find(maker.pid(), told).has_value(); }, 15'000);
    // Time for a loop to show itself in the store.
    waitUntil([] { return false; }, 2000);
    const QString invites = maker.dataFolder() + "/Invites.json";
    EXPECT_TRUE(maker.running()) << maker.log().right(4000).toStdString();
    EXPECT_EQ(invitesIn(invites), 1) << QFileInfo(invites).size() << " bytes";
    ASSERT_TRUE(shown) << controls.list(maker.pid()).toStdString();

    // What the maker sees.
    for (const quint64 id : maker.windows(server)) {
        const bool dialog = server.property(id, "_NET_WM_WINDOW_TYPE")
                                .contains(server.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
        if (dialog && server.title(id) == u"Tolvan" && server.geometry(id).width() > 200) {
            const QRect frame = server.geometry(id).adjusted(-4, -30, 4, 4).intersected(QRect(0, 0, 4000, 4000));
            QDir().mkpath(WindowShot::outputFolder());
            if (const auto shot = Platform::shared().screenGrabber()->grab(frame))
                shot->save(WindowShot::outputFolder() + "/invite-no-mailbox-program.png");
        }
    }
    EXPECT_TRUE(controls.find(maker.pid(), QStringLiteral("OK"), QStringLiteral("push button")).has_value());

    hands.tapKey(ShotHands::keyReturn);
    EXPECT_TRUE(waitUntil([&] { return !controls.find(maker.pid(), told).has_value(); }, 10'000));
    waitUntil([] { return false; }, 1000);
    EXPECT_TRUE(maker.running());
    EXPECT_EQ(invitesIn(invites), 1);
    EXPECT_EQ(maker.logCount(QStringLiteral("invite: no mailbox service")), 1);
    EXPECT_EQ(maker.stop(), 0);
}

} // namespace
} // namespace tolvan::test
