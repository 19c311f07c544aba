// The program's own panels, the island's message and a pinned frame, over
// another program's window that never repaints, frozen on a real X server in
// a burst of shots: no pixel of the panels in the frozen picture, the window
// as it is when the freeze comes (also what it drew while they covered it),
// and no wait for it to repaint. Pictures go to
// /tmp/panels-out-of-freeze-png/.
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "island/NotchHUD.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "overlay/PinnedFrame.h"
#include "overlay/PinnedView.h"
#include "platform/Platform.h"
#include "platform/X11ScreenGrabber.h"
#include "support/CaptureDesktop.h"
#include "support/LogCapture.h"
#include "support/ServerView.h"
#include "support/StillWindow.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace tolvan {
namespace {

using test::waitUntil;

QImage checkers(QSize size, int shift)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, ((x + shift) / 12 + y / 12) % 2 ? qRgb(250, 250, 245) : qRgb(20 + y % 200, 90, 160));
    return image;
}

int pixelsDiffering(const QImage& seen, const QImage& expected)
{
    if (seen.size() != expected.size())
        return seen.width() * seen.height();
    const QImage a = seen.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != expected.pixel(x, y);
    return differing;
}

void keepPicture(const QImage& picture, const QString& name)
{
    QDir().mkpath(QStringLiteral("/tmp/panels-out-of-freeze-png"));
    picture.save(QStringLiteral("/tmp/panels-out-of-freeze-png/%1.png").arg(name));
}

} // namespace

TEST(PanelsOutOfFreezeDesktopTest, TheIslandAndAPinnedFrameOverAWindowThatNeverRepaintsAreLeftOutAtOnce)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "needs the desktop session";
    test::ServerView server;
    ASSERT_TRUE(server.ok());
    Preferences::shared().setNotchHUD(true);
    Preferences::shared().setNotchPill(true);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen->geometry();

    // The program runs before its panels show, as it does, and has just
    // frozen the screen for a shot: in a burst of shots what lies below
    // its panels is kept.
    X11CaptureBackend backend(test::captureDesktop(std::make_shared<X11ScreenGrabber>()));
    {
        QFuture<std::expected<QImage, CaptureBackend::Error>> warm = backend.freeze(screen);
        ASSERT_TRUE(waitUntil([&] { return warm.isFinished(); }));
    }
    // The other program's window: the top middle of the screen, where the
    // island's message grows, and where the area is pinned.
    const QRect place(desktop.center().x() - 600, desktop.top(), 1200, 640);
    test::StillWindow below(place);
    ASSERT_TRUE(below.ok());
    const QImage first = checkers(place.size(), 0);
    below.lower(); // the pinned frame is stacked by the window manager
    below.draw(first);
    const auto grabber = std::make_unique<X11ScreenGrabber>();
    ASSERT_EQ(pixelsDiffering(*grabber->grab(place), first), 0);

    PinnedFrame frame(Platform::shared().panelShapes(), Platform::shared().windowStates());
    const QRectF area(place.left() + 300, place.top() + 340, 600, 200);
    frame.show(area);
    ASSERT_TRUE(frame.view());
    NotchHUD& hud = NotchHUD::shared();
    ASSERT_TRUE(hud.show(NotchHUD::Message{QStringLiteral("Saved to the session"), std::nullopt, QImage(), true,
                                           std::nullopt},
                         30));
    const quint64 frameId = quint64(frame.view()->winId());
    const quint64 hudId = hud.panel()->windowNumber();
    ASSERT_TRUE(waitUntil([&] { return server.viewable(frameId) && server.viewable(hudId); }));
    ASSERT_TRUE(waitUntil([&] { return !hud.view()->isMoving(); }));
    // Both drawn over the window.
    QImage covered;
    const bool bothShow = waitUntil([&] {
        const auto shot = grabber->grab(place);
        if (shot)
            covered = *shot;
        const QRect stroke = QRectF(area.adjusted(-8, -8, 8, 8)).toRect().translated(-place.topLeft());
        return shot && covered.copy(QRect(stroke.left(), stroke.top(), stroke.width(), 8)) != first.copy(
                           QRect(stroke.left(), stroke.top(), stroke.width(), 8))
            && covered.copy(QRect(place.width() / 2 - 100, 0, 200, 40)) != first.copy(
                   QRect(place.width() / 2 - 100, 0, 200, 40));
    });
    keepPicture(covered, QStringLiteral("covered"));
    ASSERT_TRUE(bothShow) << "the panels do not show";

    test::LogCapture log;
    for (const int shift : {0, 7}) {
        const QImage expected = checkers(place.size(), shift);
        if (shift != 0)
            below.draw(expected); // under the panels
        QFuture<std::expected<QImage, CaptureBackend::Error>> frozen = backend.freeze(screen);
        ASSERT_TRUE(waitUntil([&] { return frozen.isFinished(); }));
        ASSERT_TRUE(frozen.result().has_value());
        const QImage window = frozen.result()->copy(place.translated(-desktop.topLeft()));
        keepPicture(window, QStringLiteral("frozen-%1").arg(shift));
        EXPECT_EQ(pixelsDiffering(window, expected), 0) << "shift " << shift;
        // Shown again.
        EXPECT_TRUE(waitUntil([&] { return server.viewable(frameId) && server.viewable(hudId); }));
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 0) << log.lines().join('\n').toStdString();
    hud.show(NotchHUD::Message{QStringLiteral("bye"), std::nullopt, QImage(), false, std::nullopt}, 0);
    frame.hide();
}

} // namespace tolvan
