// Two copies of the built program on one desktop, each in a home of its
// own: both run (neither hands over to the other), each has its own tray
// icon and its own log, each says it keeps its keys in its own home (the
// keys themselves: ProgramKeyringTest), and each stops cleanly.
#include "support/RunningCopy.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

TEST(RunningCopyDesktopTest, TwoCopiesWithTheirOwnHomesIconsLogsAndKeys)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable());
    QTemporaryDir maker, reviewer;
    test::RunningCopy first(maker.path());
    // Two programs cannot hold one hot key: the second names others.
    test::RunningCopy second(reviewer.path(), [](Preferences& prefs) {
        prefs.setTriggerKeyRaw(QStringLiteral("rightOption"));
        prefs.setNoteHotKeyRaw(QStringLiteral("controlOptionCommandN"));
    });
    ASSERT_TRUE(first.made() && second.made());
    ASSERT_TRUE(first.start()) << first.log().toStdString();
    ASSERT_TRUE(second.start()) << second.log().toStdString();
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());

    test::ServerView server;
    ASSERT_TRUE(server.ok());
    std::optional<quint64> one, two;
    EXPECT_TRUE(test::waitUntil([&] { return (one = first.trayIcon(server)) && (two = second.trayIcon(server)); },
                                15'000));
    if (one && two) {
        EXPECT_NE(*one, *two);
    }
    EXPECT_TRUE(first.log().contains("TOLVAN_KEYRING=file"));
    EXPECT_TRUE(second.log().contains("TOLVAN_KEYRING=file"));
    EXPECT_EQ(first.logCount("=== Tolvan "), 1);
    EXPECT_EQ(second.logCount("=== Tolvan "), 1);

    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(second.stop(), 0);
    for (const test::RunningCopy* copy : {&first, &second})
        EXPECT_TRUE(copy->errorLines().isEmpty()) << copy->errorLines().join(u'\n').toStdString();
}

TEST(RunningCopyDesktopTest, TheTaskbarActionOpensMyEditsAndASecondOneRaisesIt)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    QTemporaryDir home;
    test::RunningCopy copy(home.path(), [](Preferences& prefs) { prefs.setModeRaw(QStringLiteral("review")); });
    ASSERT_TRUE(copy.start()) << copy.log().toStdString();
    test::ServerView server;
    const auto myEdits = [&] {
        QList<quint64> found;
        for (const quint64 id : copy.windows(server))
            if (server.title(id) == QStringLiteral("My edits"))
                found.append(id);
        return found;
    };
    ASSERT_TRUE(copy.hand({QStringLiteral("--taskbar-action=myEdits")}));
    ASSERT_TRUE(test::waitUntil([&] { return myEdits().size() == 1; }, 15'000)) << copy.log().toStdString();
    const quint64 first = myEdits().first();
    EXPECT_GE(server.geometry(first).width(), 900);

    ASSERT_TRUE(copy.hand({QStringLiteral("--taskbar-action=myEdits")}));
    test::waitUntil([] { return false; }, 500);
    EXPECT_EQ(myEdits(), QList<quint64>{first}) << "brought forward, not made again";
    EXPECT_EQ(copy.logCount("my edits window not available yet"), 0);
    EXPECT_EQ(copy.stop(), 0);
    EXPECT_TRUE(copy.errorLines().isEmpty()) << copy.errorLines().join(u'\n').toStdString();
}

} // namespace
