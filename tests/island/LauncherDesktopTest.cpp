// The launcher on a real X server, following the real pointer through the
// platform's pointer watch: XTest motion (a warp makes no raw event).
#include "island/NotchLauncher.h"
#include "island/PanelWindow.h"

#include "core/Clock.h"
#include "core/Preferences.h"
#include "platform/PanelShapes.h"
#include "platform/Platform.h"
#include "platform/PointerWatch.h"
#include "support/ServerView.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>

namespace tolvan {
namespace {

using test::waitUntil;

// Moves the server has had on return: the watch starts, and the closing
// delay is timed, from where the pointer really is.
struct Hands : test::ShotHands {
    void moveTo(QPoint at)
    {
        ShotHands::moveTo(at);
        sync();
    }
};

// A window of another program's kind below the island, counting presses.
struct Below : QWidget {
    int presses = 0;
    Below() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint) {}
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class LauncherDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        ASSERT_TRUE(hands.ok());
        screen = QGuiApplication::primaryScreen()->geometry();
        below.setGeometry(screen.left(), screen.top(), screen.width(), 300);
        below.show();
        ASSERT_TRUE(waitUntil([&] { return below.isVisible(); }));
        hands.moveTo(QPoint(screen.center().x(), 600));
        QString error;
        auto watch = Platform::shared().pointerWatch(&error);
        ASSERT_TRUE(watch) << error.toStdString();
        launcher = std::make_unique<NotchLauncher>(prefs, Clock::system(), IslandScreens::desktop());
        launcher->perform = [this](LauncherItem item) { performed.append(item); };
        launcher->start(std::move(watch));
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    Hands hands;
    Below below;
    QRect screen;
    std::unique_ptr<NotchLauncher> launcher;
    QList<LauncherItem> performed;
};

TEST_F(LauncherDesktopTest, OpensOnHoverClosesAfterLeavingAndRunsAClickedIcon)
{
    const int mid = screen.center().x();
    // The virtual notch's resting island: 250 ms of dwell.
    hands.moveTo(QPoint(mid, 4));
    ASSERT_TRUE(waitUntil([&] { return launcher->isReady(); }, 3000));
    PanelWindow* panel = launcher->panel();
    const LauncherLayout layout = *launcher->layout();

    // A click in the 10-pt margin passes through to the window below.
    const QPoint margin = panel->pos() + QPoint(int(layout.body.left()) - 4, int(layout.body.center().y()));
    hands.click(margin);
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }, 2000));
    EXPECT_TRUE(launcher->isOpen());

    // Out of the body and its margin: closed 0.3 s later.
    QElapsedTimer left;
    hands.moveTo(QPoint(mid, 600));
    left.start();
    ASSERT_TRUE(waitUntil([&] { return !launcher->isOpen(); }, 3000));
    EXPECT_GE(left.elapsed(), 280);

    // Back in, and a click on the third icon runs it.
    hands.moveTo(QPoint(mid, 4));
    ASSERT_TRUE(waitUntil([&] { return launcher->isReady(); }, 3000));
    const QList<LauncherItem> items = launcher->items();
    const QPoint icon = panel->pos() + launcher->layout()->icons[2].center().toPoint();
    hands.click(icon);
    ASSERT_TRUE(waitUntil([&] { return !performed.isEmpty(); }, 2000));
    EXPECT_EQ(performed, QList<LauncherItem>{items[2]});
    EXPECT_FALSE(launcher->isOpen());
    EXPECT_EQ(below.presses, 1);
}

TEST_F(LauncherDesktopTest, WithoutACompositorThePanelShowsTheIslandOnlyAndNothingWhileSuspended)
{
    if (Platform::shared().panelShapes().compositing())
        GTEST_SKIP() << "a compositor blends the panel's clear pixels";
    test::ServerView server;
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(waitUntil([&] { return launcher->panel() && launcher->panel()->isMapped(); }, 3000));
    PanelWindow* panel = launcher->panel();
    const quint64 id = panel->windowNumber();
    const QRect whole(QPoint(0, 0), panel->size());
    const auto shown = [&] { return server.shape(id, XCB_SHAPE_SK_BOUNDING); };

    // Resting: the small island at the top, not the room it opens into.
    const QPoint resting = launcher->layout()->start.center().toPoint();
    ASSERT_TRUE(waitUntil([&] { return shown().contains(resting) && !shown().contains(whole.bottomLeft()); }, 3000))
        << "the resting panel shows " << shown().boundingRect().width() << "×" << shown().boundingRect().height();

    // Open: the shape follows the island as it grows.
    hands.moveTo(QPoint(screen.center().x(), 4));
    ASSERT_TRUE(waitUntil([&] { return launcher->isReady(); }, 3000));
    const QRectF body = launcher->layout()->body;
    EXPECT_TRUE(waitUntil([&] { return shown().contains(QPoint(int(body.left()) + 20, int(body.bottom()) - 20)); }));
    EXPECT_FALSE(shown().contains(whole.bottomLeft()));
    hands.moveTo(QPoint(screen.center().x(), 600));
    ASSERT_TRUE(waitUntil([&] { return !launcher->isOpen(); }, 3000));

    // Another island takes the notch: the launcher shows nothing at all, not
    // a black island where a compositor would have faded it out.
    launcher->setSuspended(true);
    EXPECT_TRUE(waitUntil([&] { return shown().isEmpty(); }, 3000));
    launcher->setSuspended(false);
    EXPECT_TRUE(waitUntil([&] { return shown().contains(resting) && !shown().contains(whole.bottomLeft()); }, 3000));
}

} // namespace
} // namespace tolvan
