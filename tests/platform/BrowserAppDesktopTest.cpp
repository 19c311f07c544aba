// The process a scriptable browser is reached in: its own while it lives,
// else the one of its front-most normal window on a real X server with
// openbox (the windows are another process's, tests/support/window-maker.c).
#include "platform/DesktopApps.h"
#include "platform/ScriptableBrowser.h"
#include "platform/X11WindowList.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvan {
namespace {

using test::WindowMaker;

TEST(BrowserAppDesktopTest, OwnProcessElseTheFrontNormalWindowOfTheBrowser)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    WindowMaker maker;
    ASSERT_TRUE(maker.running()) << WindowMaker::program().toStdString();
    const QString chromium = "class=" + WindowMaker::hex("chromium") + "," + WindowMaker::hex("Chromium");
    // Mapped back to front: the browser's window, a dock of the same class
    // above it, another application's window on top.
    ASSERT_TRUE(maker.map({100, 100, 300, 200}, {chromium, "pid=424242"}));
    ASSERT_TRUE(maker.map({120, 120, 300, 40}, {chromium, "pid=434343", "type=DOCK"}));
    ASSERT_TRUE(maker.map({140, 140, 300, 200}, {"class=" + WindowMaker::hex("other") + "," + WindowMaker::hex("Other"),
                                                 "pid=444444"}));
    X11WindowList windows;
    QTemporaryDir noEntries;
    DesktopApps apps(QStringList{noEntries.path()});
    ASSERT_TRUE(test::waitUntil([&] { return windows.onScreen().value_or(QList<WindowList::Window>()).size() >= 3; }));

    // A process that lives is the browser's, whatever the windows say.
    const qint32 alive = qint32(maker.pid());
    EXPECT_EQ((ScriptableBrowser{"chromium", "Chromium", alive}.app(windows, apps)), alive);
    // Gone, or never known: the window's process.
    for (const std::optional<qint32> pid : {std::optional<qint32>(), std::optional<qint32>(0x3FFFFFF0)})
        for (const QString& id : {QString("chromium"), QString("Chromium")}) {
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ((ScriptableBrowser{id, "Chromium", pid}.app(windows, apps)), 424242);
        }
    EXPECT_EQ((ScriptableBrowser{"google-chrome", "Chrome", std::nullopt}.app(windows, apps)), std::nullopt);
}

} // namespace
} // namespace tolvan
