// The pinned frame under a real window manager: its window states, its
// shapes, what takes the pointer (XTest), moving and resizing by the grips,
// unpinning, and that it sleeps while it shows. Pictures of it go to
// /tmp/pinned-png/.
#include "capture/CaptureExclusions.h"
#include "overlay/PinnedFrame.h"
#include "overlay/PinnedView.h"
#include "platform/PanelShapes.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <xcb/shape.h>

namespace tolvan {
namespace {

using test::waitUntil;

struct Server : test::ServerView {
    void moveTo(QPoint at)
    {
        fake(XCB_MOTION_NOTIFY, 0, at.x(), at.y());
        sync();
    }
    void press() { fake(XCB_BUTTON_PRESS, 1), sync(); }
    void release() { fake(XCB_BUTTON_RELEASE, 1), sync(); }
    void click(QPoint at)
    {
        moveTo(at);
        press();
        release();
    }
};

// An ordinary application's window below the frame, counting the presses
// that reach it.
struct Below : QWidget {
    int presses = 0;
    Below()
        : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        QPalette light = palette();
        light.setColor(QPalette::Window, QColor(236, 238, 242));
        setPalette(light);
        setAutoFillBackground(true);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

qint64 contextSwitches()
{
    qint64 sum = 0;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile status(tasks.next() + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sum += line.mid(24).trimmed().toLongLong();
    }
    return sum;
}

class PinnedFrameDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        ASSERT_TRUE(server.ok());
        screen = QGuiApplication::primaryScreen()->geometry();
        // Not the whole screen: the window manager would take an
        // undecorated window that covers it for a full-screen one, which
        // stands above everything.
        below.setGeometry(screen.adjusted(0, 0, -1, -1));
        below.show();
        ASSERT_TRUE(waitUntil([&] { return server.viewable(below.winId()); }));
        frame.onChange = [this](const QRectF& area) { changes.append(area); };
        frame.onUnpin = [this] {
            ++unpins;
            frame.hide();
        };
        frame.badgeText = [](QSize pixels) {
            return QStringLiteral("%1×%2 · 648 tok").arg(pixels.width()).arg(pixels.height());
        };
    }

    quint64 shown(const QRectF& area)
    {
        frame.show(area);
        if (!frame.view())
            return 0;
        const quint64 id = quint64(frame.view()->winId());
        waitUntil([&] { return server.viewable(id) && frame.view()->isExposed(); });
        waitUntil([] { return false; }, 200); // painted
        return id;
    }

    QImage picture(const QRect& where, const QString& name)
    {
        std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
        const std::expected<QImage, ScreenGrabber::Error> shot = grabber->grab(where);
        if (!shot)
            return {};
        QDir().mkpath(QStringLiteral("/tmp/pinned-png"));
        shot->save(QStringLiteral("/tmp/pinned-png/") + name);
        return *shot;
    }

    Server server;
    Below below;
    QRect screen;
    PinnedFrame frame{Platform::shared().panelShapes(), Platform::shared().windowStates()};
    QList<QRectF> changes;
    int unpins = 0;
};

} // namespace

TEST_F(PinnedFrameDesktopTest, FloatsOnEveryDesktopOutOfTheTaskbarAndOutOfCaptures)
{
    const QRectF area(300, 300, 400, 240);
    const quint64 id = shown(area);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(waitUntil([&] { return server.geometry(id) == QRect(264, 264, 472, 312); }))
        << server.geometry(id).x() << "," << server.geometry(id).y();
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(id));
    const QList<quint32> states = server.property(id, "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(server.atom(state))) << state;
    EXPECT_EQ(server.property(id, "_NET_WM_DESKTOP"), QList<quint32>{0xFFFFFFFF});
    // Never focused: the window manager has not made it active.
    EXPECT_FALSE(server.property(server.root(), "_NET_ACTIVE_WINDOW").contains(quint32(id)));
    EXPECT_FALSE(frame.view()->isActive());

    // Input only on the grips.
    const QRegion input = server.shape(id, XCB_SHAPE_SK_INPUT);
    EXPECT_TRUE(input.contains(QPoint(36, 36 + 120)));   // the left edge
    EXPECT_TRUE(input.contains(QPoint(40, 12)));         // the label
    EXPECT_FALSE(input.contains(QPoint(236, 156)));      // the middle
    const bool compositing = Platform::shared().panelShapes().compositing();
    if (!compositing) {
        // The strokes lie around the area: nothing of it is covered.
        const QRegion bounding = server.shape(id, XCB_SHAPE_SK_BOUNDING);
        EXPECT_TRUE(bounding.contains(QPoint(34, 100)));
        EXPECT_FALSE(bounding.contains(QPoint(36, 100)));
        EXPECT_FALSE(bounding.contains(QPoint(236, 156)));
        EXPECT_TRUE((bounding & QRegion(36, 36, 400, 240)).isEmpty());
    }

    QImage outside;
    // The outline's accent stroke: on the edge's inner side with a
    // compositor, just around the edge without one.
    const int stroke = compositing ? 50 + 2 : 50 - 2;
    waitUntil([&] {
        outside = picture(QRect(250, 250, 500, 340), QStringLiteral("pinned-outside.png"));
        return !outside.isNull() && outside.pixelColor(stroke, 170) != QColor(236, 238, 242);
    }, 5000);
    ASSERT_FALSE(outside.isNull());
    // The middle shows the window below; the edge shows the frame.
    EXPECT_EQ(outside.pixelColor(250, 170), QColor(236, 238, 242));
    EXPECT_NE(outside.pixelColor(stroke, 170), QColor(236, 238, 242));
    if (!compositing) {
        EXPECT_EQ(outside.pixelColor(50 + 1, 170), QColor(236, 238, 242));
    }

    frame.hide();
    EXPECT_FALSE(frame.view());
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(id));
}

TEST_F(PinnedFrameDesktopTest, NearTheTopTheLabelGoesInside)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRectF high(600, available.top() + 20, 320, 200);
    ASSERT_NE(shown(high), 0u);
    EXPECT_TRUE(frame.view()->layout().labelInside);
    EXPECT_EQ(frame.view()->label(), QStringLiteral("320×200 · 648 tok"));
    frame.view()->flash();
    waitUntil([] { return false; }, 60);
    picture(QRect(580, available.top(), 360, 240), QStringLiteral("pinned-inside-flash.png"));
    waitUntil([&] { return frame.view()->flashLevel() == 0; }, 2000);
    picture(QRect(580, available.top(), 360, 240), QStringLiteral("pinned-inside.png"));

    const QRectF lower(600, available.top() + 40, 320, 200);
    frame.show(lower);
    EXPECT_FALSE(frame.view()->layout().labelInside);
}

TEST_F(PinnedFrameDesktopTest, ClicksPassThroughTheMiddleAndTheGripsMoveResizeAndUnpin)
{
    const QRectF area(300, 300, 400, 240);
    const quint64 id = shown(area);
    ASSERT_NE(id, 0u);

    // The middle: the click reaches the window below.
    server.click(QPoint(500, 420));
    ASSERT_TRUE(waitUntil([&] { return below.presses == 1; }));

    // The label moves the area; onChange only on release.
    const QPoint label = QPoint(300 + 20, 300 - 18);
    server.moveTo(label);
    server.press();
    server.moveTo(label + QPoint(60, 40));
    ASSERT_TRUE(waitUntil([&] { return frame.rect() == QRectF(360, 340, 400, 240); }));
    EXPECT_TRUE(changes.isEmpty());
    server.release();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes.back(), QRectF(360, 340, 400, 240));
    EXPECT_EQ(below.presses, 1);

    // Over an edge the pointer says it resizes; over the label, that it moves.
    const QPoint edge(760, 460);
    server.moveTo(edge);
    EXPECT_TRUE(waitUntil([&] { return frame.view()->cursor().shape() == Qt::SizeHorCursor; }));
    server.moveTo(QPoint(360 + 20, 340 - 18));
    EXPECT_TRUE(waitUntil([&] { return frame.view()->cursor().shape() == Qt::OpenHandCursor; }));

    // The right edge resizes, never below 60 points wide.
    server.moveTo(edge);
    server.press();
    server.moveTo(edge - QPoint(500, 0));
    ASSERT_TRUE(waitUntil([&] { return frame.rect() && frame.rect()->width() == 60; }));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes.back(), QRectF(360, 340, 60, 240));

    // A press on the close button released elsewhere does not unpin.
    waitUntil([] { return false; }, 100);
    const QRectF close = frame.view()->layout().closeRect().translated(frame.view()->position());
    server.moveTo(close.center().toPoint());
    server.press();
    server.moveTo(close.center().toPoint() + QPoint(0, 80));
    server.release();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(unpins, 0);
    server.click(close.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return unpins == 1; }));
    EXPECT_FALSE(frame.rect());
    EXPECT_FALSE(server.viewable(id));
}

TEST_F(PinnedFrameDesktopTest, AStoredAreaOffEveryScreenShowsNothing)
{
    frame.show(QRectF(screen.right() + 500, 200, 300, 200));
    EXPECT_FALSE(frame.view());
    EXPECT_TRUE(frame.rect());
}

TEST_F(PinnedFrameDesktopTest, SleepsWhileItShows)
{
    ASSERT_NE(shown(QRectF(300, 300, 400, 240)), 0u);
    waitUntil([] { return false; }, 300);
    const qint64 before = contextSwitches();
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 wakeUps = contextSwitches() - before;
    RecordProperty("wakeUps", int(wakeUps));
    std::printf("pinned frame shown 10 s: %lld voluntary context switches\n", static_cast<long long>(wakeUps));
    // The ten-second timer itself and the odd event of the desktop; a
    // pointer watch at 30 Hz would be some 300.
    EXPECT_LT(wakeUps, 20);
}

} // namespace tolvan
