// The window list for snapping on the test desktop (Xvfb + openbox): other
// applications' windows from a process of their own, and this program's
// own windows.
#include "capture/CaptureExclusions.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "capture/WindowSnap.h"
#include "platform/X11WindowList.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

namespace tolvan {
namespace {

using test::WindowMaker;

std::optional<WindowSnap::Window> at(const QList<WindowSnap::Window>& windows, QRect framed)
{
    for (const WindowSnap::Window& w : windows)
        if (w.frame == QRectF(framed))
            return w;
    return std::nullopt;
}

class WindowSnapDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(maker.running()) << WindowMaker::program().toStdString();
    }
    WindowMaker maker;
};

TEST_F(WindowSnapDesktopTest, OffersOtherApplicationsWindowsFrontFirstAndNoPanels)
{
    QList<WindowMaker::Made> made;
    for (int i = 0; i < 50; ++i) {
        const std::optional<WindowMaker::Made> m =
            maker.map(QRect(40 + 12 * i, 60 + 8 * i, 200 + i, 150), {"class=" + WindowMaker::hex("maker") + ","
                                                                         + WindowMaker::hex("Maker")});
        ASSERT_TRUE(m) << maker.lastError().toStdString();
        made.append(*m);
    }
    const std::optional<WindowMaker::Made> dock = maker.map(QRect(0, 1000, 1920, 60), {"type=DOCK", "bare"});
    const std::optional<WindowMaker::Made> tiny = maker.map(QRect(1500, 500, 39, 400), {"bare"});
    ASSERT_TRUE(dock && tiny);

    const QList<WindowSnap::Window> windows = WindowSnap::onScreen(Platform::shared().windowList());
    for (const WindowMaker::Made& m : made) {
        const std::optional<WindowSnap::Window> w = at(windows, m.framed());
        ASSERT_TRUE(w) << m.id;
        EXPECT_EQ(w->owner, QStringLiteral("Maker"));
        EXPECT_EQ(w->layer, WindowSnap::Layer::normal);
    }
    EXPECT_FALSE(at(windows, dock->framed()));
    EXPECT_FALSE(at(windows, tiny->framed()));
    // Where all overlap, the last mapped (the front one) is taken.
    const QPoint inside = made.back().framed().topLeft() + QPoint(5, 5);
    EXPECT_EQ(WindowSnap::window(inside, windows)->frame, QRectF(made.back().framed()));

    // Read from the window tree, as without a window manager: the same offer.
    X11WindowList tree({}, X11WindowList::Source::windowTree);
    WindowSnap::Desktop desktop = WindowSnap::Desktop::now(Platform::shared().windowList());
    desktop.windows = tree.onScreen().value_or(QList<WindowList::Window>{});
    const QList<WindowSnap::Window> fromTree = WindowSnap::offered(desktop);
    for (const WindowMaker::Made& m : made)
        EXPECT_TRUE(at(fromTree, m.framed())) << m.id;
    EXPECT_EQ(WindowSnap::window(inside, fromTree)->frame, QRectF(made.back().framed()));
}

TEST_F(WindowSnapDesktopTest, OurPanelsAreSeenThroughOurOrdinaryWindowsAreNot)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("settings"));
    window.setGeometry(300, 300, 400, 300);
    window.show();
    const auto listed = [&] {
        const QRect framed = window.frameGeometry();
        for (const WindowSnap::Window& w : WindowSnap::onScreen(Platform::shared().windowList()))
            if (w.frame.contains(QRectF(framed).center()) && w.frame.width() >= framed.width() - 1)
                return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil([&] { return listed(); }, 5000));

    // The same window as a panel of ours (the overlay, the island, a toast …).
    CaptureExclusions::windowNumbers().insert(window.winId());
    EXPECT_FALSE(listed());
    CaptureExclusions::windowNumbers().remove(window.winId());
    EXPECT_TRUE(listed());
    // … or as the overlay itself.
    const std::optional<quint64> overlay = window.winId();
    bool seen = false;
    for (const WindowSnap::Window& w : WindowSnap::onScreen(Platform::shared().windowList(), overlay))
        seen = seen || w.frame.contains(QPointF(window.geometry().center()));
    EXPECT_FALSE(seen);
}

} // namespace
} // namespace tolvan
