// The pinned frame's life without a desktop: shown, kept through a drag
// toward a gap between screens, hidden.
#include "capture/CaptureExclusions.h"
#include "platform/PanelShapes.h"
#include "platform/Platform.h"
#include "overlay/PinnedFrame.h"
#include "overlay/PinnedView.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

using namespace tolvan;

TEST(PinnedFrameTest, ADragTowardNoScreenKeepsTheLastAreaAndTheWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    PinnedFrame frame(Platform::shared().panelShapes(), Platform::shared().windowStates());
    EXPECT_FALSE(frame.rect());
    EXPECT_FALSE(frame.view());

    const QRectF area(screen.left() + 100, screen.top() + 100, 200, 120);
    frame.show(area);
    ASSERT_TRUE(frame.view());
    const quint64 id = quint64(frame.view()->winId());
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(id));
    // No badge maker: the plain pixel size.
    const int scale = int(QGuiApplication::primaryScreen()->devicePixelRatio());
    EXPECT_EQ(frame.view()->label(), QStringLiteral("%1×%2").arg(200 * scale).arg(120 * scale));

    // The centre would be on no screen: the area and the window stay, so
    // the drag keeps its release.
    PinnedView* view = frame.view();
    frame.dragTo(area.translated(screen.width() + 1000, 0));
    EXPECT_EQ(frame.rect(), area);
    EXPECT_EQ(frame.view(), view);
    frame.dragTo(area.translated(10, 20));
    EXPECT_EQ(frame.rect(), area.translated(10, 20));

    frame.hide();
    EXPECT_FALSE(frame.rect());
    EXPECT_FALSE(frame.view());
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(id));

    // An area stored on a screen that is gone: remembered, not shown.
    frame.show(QRectF(screen.right() + 500, 100, 200, 120));
    EXPECT_TRUE(frame.rect());
    EXPECT_FALSE(frame.view());
}
