// Showing a file in the file manager over the session bus, with a file
// manager of the test's own on the desktop session's private bus, and
// without one.
#include "platform/FileManager.h"
#include "support/FakeFileManager.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QStringList>
#include <QUrl>

using namespace tolvan;

TEST(FileManagerDesktopTest, TheFileManagerShowsTheFileElseTheFolderOpens)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString file = QStringLiteral("/tmp/some folder/02 shot.webp");
    QList<QUrl> opened;
    const auto opener = [&](const QUrl& folder) { opened.append(folder); };

    // No file manager on the bus: the folder is opened.
    FileManager::reveal(file, opener);
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/some folder")});

    test::FakeFileManager manager;
    ASSERT_TRUE(manager.registered());
    opened.clear();
    FileManager::reveal(file, opener);
    ASSERT_TRUE(test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/some%20folder/02%20shot.webp"});
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(opened.isEmpty());
}
