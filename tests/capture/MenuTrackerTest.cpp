// Menus and panels of the program closed before a capture, and the waits
// that let them leave the screen.
#include "ShotFixture.h"

#include "capture/MenuTracker.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QWindow>

#include <memory>

using namespace tolvan;
using namespace tolvan::test;
using namespace std::chrono_literals;

namespace {

// A popup that refuses to close, like a menu that never reports its end.
class StubbornPopup : public QWindow {
public:
    StubbornPopup() { setFlags(Qt::Popup); }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

struct Sleeps {
    explicit Sleeps(MenuTracker& tracker)
    {
        tracker.setSleeper([this](std::chrono::milliseconds wait) {
            waits.append(int(wait.count()));
            return QtFuture::makeReadyFuture();
        });
    }
    QList<int> waits;
};

bool settled(MenuTracker& tracker)
{
    QFuture<void> done = tracker.closeAndSettle();
    return waitUntil([&] { return done.isFinished(); });
}

} // namespace

TEST(MenuTrackerTest, NothingOpenReturnsAtOnceAndSilently)
{
    MenuTracker tracker;
    Sleeps sleeps(tracker);
    QWindow hiddenPanel;
    tracker.registerPanel(&hiddenPanel);
    LogCapture log;

    EXPECT_TRUE(tracker.closeAndSettle().isFinished());
    EXPECT_TRUE(sleeps.waits.isEmpty());
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(MenuTrackerTest, VisiblePanelIsClosedThenSettles)
{
    MenuTracker tracker;
    Sleeps sleeps(tracker);
    QWindow panel;
    QWindow otherPanel;
    tracker.registerPanel(&panel);
    tracker.registerPanel(&panel);
    tracker.registerPanel(&otherPanel);
    panel.show();
    LogCapture log;

    ASSERT_TRUE(settled(tracker));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(sleeps.waits, QList<int>{150});
    EXPECT_EQ(log.entries(), QStringList{"INFO capture: menu panel was open — closing it before capture"});
}

TEST(MenuTrackerTest, OpenMenuIsCancelledThenSettles)
{
    MenuTracker tracker;
    Sleeps sleeps(tracker);
    QMenu menu;
    menu.addAction(QStringLiteral("Settings…"));
    QMenu* sub = menu.addMenu(QStringLiteral("Projects"));
    sub->addAction(QStringLiteral("tolvan"));
    menu.popup(QPoint(20, 20));
    sub->popup(QPoint(120, 20));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible() && sub->isVisible(); }));
    ASSERT_EQ(tracker.openMenus().size(), 2);
    LogCapture log;

    ASSERT_TRUE(settled(tracker));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(sub->isVisible());
    // The menu closed at once: no poll, only the settling wait.
    EXPECT_EQ(sleeps.waits, QList<int>{150});
    EXPECT_EQ(log.entries(), QStringList{"INFO capture: menu was open — closing it before capture"});
}

TEST(MenuTrackerTest, MenuThatStaysOpenIsPolledTwentyTimes)
{
    MenuTracker tracker;
    Sleeps sleeps(tracker);
    QWindow panel;
    tracker.registerPanel(&panel);
    panel.show();
    StubbornPopup popup;
    popup.show();
    LogCapture log;

    ASSERT_TRUE(settled(tracker));
    QList<int> expected{150};
    expected.append(QList<int>(20, 25));
    expected.append(150);
    EXPECT_EQ(sleeps.waits, expected);
    EXPECT_EQ(log.entries(), (QStringList{"INFO capture: menu panel was open — closing it before capture",
                                          "INFO capture: menu was open — closing it before capture"}));
}

TEST(MenuTrackerTest, RealWaitsTakeTheirTime)
{
    MenuTracker tracker;
    auto panel = std::make_unique<QWindow>();
    tracker.registerPanel(panel.get());
    panel->show();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(settled(tracker));
    EXPECT_GE(clock.elapsed(), 145);
    EXPECT_LT(clock.elapsed(), 1000);

    // A destroyed panel drops out: nothing to close, no wait.
    panel.reset();
    EXPECT_TRUE(tracker.closeAndSettle().isFinished());
}

using ShotMenusTest = ShotFixture;

TEST_F(ShotMenusTest, AShotClosesTheOpenMenuBeforeTheScreenIsFrozen)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Take a screenshot"));
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    backend->areas = {area({0, 0, 50, 50})};
    service->capture(CaptureRequest::fullScreen());
    // The menu goes first; the screen is frozen once it has settled.
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible(); }));
    EXPECT_EQ(backend->calls, 0);
    ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }));
    EXPECT_EQ(backend->calls, 1);
}
