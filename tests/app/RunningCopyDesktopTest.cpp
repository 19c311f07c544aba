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

} // namespace
