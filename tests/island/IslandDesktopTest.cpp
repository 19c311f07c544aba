// The island's panels on a real X server: where the server has them, what
// takes clicks, and that a freeze leaves them out.
#include "island/IslandClickView.h"
#include "support/CaptureDesktop.h"
#include "island/IslandPanel.h"
#include "island/MessageCanvas.h"
#include "island/NotchHUD.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "island/ToastPresenter.h"

#include "IslandTestSupport.h"
#include "capture/CaptureExclusions.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "platform/PanelShapes.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "support/ServerView.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>

#include <xcb/shape.h>

#define XK_LATIN1
#include <X11/keysymdef.h>

namespace tolvan {
namespace {

using test::waitUntil;

// The server as another client sees it, and the user's pointer.
struct Server : test::ServerView {
    bool overrideRedirect(quint64 id)
    {
        auto* a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, xcb_window_t(id)), nullptr);
        const bool o = a && a->override_redirect;
        std::free(a);
        return o;
    }
    void click(QPoint at)
    {
        fake(XCB_MOTION_NOTIFY, 0, at.x(), at.y());
        fake(XCB_BUTTON_PRESS, 1);
        fake(XCB_BUTTON_RELEASE, 1);
        sync();
    }
};

// A white window of another kind below the panels, counting the presses
// that reach it.
struct Below : QWidget {
    int presses = 0;
    Below()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    {
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        setAutoFillBackground(true);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class IslandDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        ASSERT_TRUE(server.ok());
        Preferences::shared().setNotchHUD(true);
        Preferences::shared().setNotchPill(true);
        screen = QGuiApplication::primaryScreen()->geometry();
        below.setGeometry(screen.left(), screen.top(), screen.width(), 400);
        below.show();
        ASSERT_TRUE(waitUntil([&] { return server.viewable(below.winId()); }));
        // The pointer rests on the screen's middle, away from every panel.
        server.click(QPoint(screen.center().x(), 600));
        waitUntil([&] { return below.presses > 0; }, 1000);
        below.presses = 0;
    }

    Server server;
    Below below;
    QRect screen;
};

TEST_F(IslandDesktopTest, TheHudStandsAtTheTopCentreAndLetsClicksThrough)
{
    NotchHUD& hud = NotchHUD::shared();
    ASSERT_TRUE(hud.show(NotchHUD::Message{QStringLiteral("Saved to the session"), std::nullopt, QImage(), true,
                                           std::nullopt},
                         30));
    PanelWindow* panel = hud.panel();
    const quint64 id = panel->windowNumber();
    ASSERT_TRUE(waitUntil([&] { return server.viewable(id); }));
    EXPECT_TRUE(server.overrideRedirect(id));
    EXPECT_EQ(server.geometry(id), QRect(screen.center().x() + 1 - 500, screen.top(), 1000, 260));
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(id));
    EXPECT_TRUE(server.shape(id, XCB_SHAPE_SK_INPUT).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !hud.view()->isMoving(); }));
    QCoreApplication::processEvents();
    const QRectF body = hud.view()->presentedForm()->body;
    if (!Platform::shared().panelShapes().compositing()) {
        // Without a compositor the window is only the island.
        const QRegion bounding = server.shape(id, XCB_SHAPE_SK_BOUNDING);
        EXPECT_TRUE(bounding.contains(body.center().toPoint()));
        EXPECT_FALSE(bounding.contains(QPoint(10, 200)));
    }
    // A click on the message reaches the window below.
    server.click(panel->geometry().topLeft() + body.center().toPoint());
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }, 2000));

    // A freeze leaves it out: the white window shows where the island is.
    X11CaptureBackend backend(test::captureDesktop());
    auto frozen = backend.freeze(QGuiApplication::primaryScreen());
    // Busy for a moment, as a loaded machine is: the window below cannot
    // repaint what the hidden card leaves on the screen until this ends.
    QThread::msleep(100);
    ASSERT_TRUE(waitUntil([&] { return frozen.isFinished(); }));
    ASSERT_TRUE(frozen.result().has_value());
    const QPoint centre = panel->geometry().topLeft() + body.center().toPoint() - screen.topLeft();
    EXPECT_EQ(frozen.result()->pixelColor(centre), QColor(Qt::white));
    // Shown again and excluded again afterwards.
    EXPECT_TRUE(waitUntil([&] { return server.viewable(id); }));
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(id));

    // What the server shows.
    std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    QImage seen;
    ASSERT_TRUE(waitUntil([&] {
        auto shot = grabber->grab(panel->geometry());
        if (shot)
            seen = *shot;
        return shot && seen.pixelColor(body.center().toPoint()) == QColor(Qt::black);
    }));
    test::savePicture(seen, QStringLiteral("desktop-hud"));

    // It goes: unmapped, no longer excluded.
    hud.show(NotchHUD::Message{QStringLiteral("bye"), std::nullopt, QImage(), false, std::nullopt}, 0);
    EXPECT_TRUE(waitUntil([&] { return !server.viewable(id); }, 3000));
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(id));

    // The program's toasts grow out of the notch when they can: no card.
    ToastPresenter::shared().show(QStringLiteral("Note saved"), 0.2);
    EXPECT_EQ(ToastPresenter::shared().panel(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return server.viewable(id); }, 2000));
    EXPECT_EQ(hud.canvas()->message()->title, QStringLiteral("Note saved"));
    EXPECT_TRUE(waitUntil([&] { return !server.viewable(id); }, 3000));
}

TEST_F(IslandDesktopTest, IslandClicksReachItsControlsOnly)
{
    auto island = IslandPanel::make(ScreenFacts::of(*QGuiApplication::primaryScreen()), false);
    ASSERT_TRUE(island);
    int acted = 0;
    auto* button = new IslandClickView(island->canvas());
    const QRectF body(island->notch().center().x() - 200, 0, 400, 80);
    button->setGeometry(QRect(int(body.left()) + 20, 40, 80, 24));
    button->action = [&] { ++acted; };
    button->painter = [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::darkGray); };
    island->open([&](const auto&) { return body; });
    const quint64 id = island->window()->windowNumber();
    ASSERT_TRUE(waitUntil([&] { return server.viewable(id); }));
    EXPECT_TRUE(server.overrideRedirect(id));
    ASSERT_TRUE(waitUntil([&] { return server.shape(id, XCB_SHAPE_SK_INPUT) == QRegion(button->geometry()); }));

    const QPoint origin = island->window()->geometry().topLeft();
    ASSERT_TRUE(waitUntil([&] { return !island->shapeView()->isMoving(); }));
    {
        std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
        QImage seen;
        waitUntil([&] {
            auto shot = grabber->grab(island->window()->geometry());
            if (shot)
                seen = *shot;
            return shot && seen.pixelColor(button->geometry().center()) == QColor(Qt::darkGray);
        }, 3000);
        test::savePicture(seen, QStringLiteral("desktop-island"));
        EXPECT_EQ(seen.pixelColor(button->geometry().center()), QColor(Qt::darkGray));
    }
    server.click(origin + button->geometry().center());
    EXPECT_TRUE(waitUntil([&] { return acted == 1; }, 2000));
    server.click(origin + QPoint(int(body.right()) - 30, 50)); // bare canvas inside the body
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }, 2000));
    server.click(origin + QPoint(int(body.right()) + 40, 40)); // outside the body
    EXPECT_TRUE(waitUntil([&] { return below.presses == 2; }, 2000));
    EXPECT_EQ(acted, 1);

    island->close(false);
    island.reset();
    EXPECT_TRUE(waitUntil([&] { return !server.viewable(id); }, 3000));
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(id));
}

TEST_F(IslandDesktopTest, OnlyAKeyableIslandTakesTheKeyboard)
{
    for (const bool keyable : {false, true}) {
        auto island = IslandPanel::make(ScreenFacts::of(*QGuiApplication::primaryScreen()), keyable);
        ASSERT_TRUE(island);
        auto* field = new QLineEdit(island->canvas());
        const QRectF body(island->notch().center().x() - 150, 0, 300, 70);
        field->setGeometry(QRect(int(body.left()) + 20, 36, 200, 24));
        island->open([&](const auto&) { return body; });
        const quint64 id = island->window()->windowNumber();
        ASSERT_TRUE(waitUntil([&] { return server.viewable(id) && !island->shapeView()->isMoving(); }));
        ASSERT_TRUE(waitUntil([&] { return !server.shape(id, XCB_SHAPE_SK_INPUT).isEmpty(); }));
        server.click(island->window()->geometry().topLeft() + field->geometry().center());
        waitUntil([&] { return field->hasFocus(); }, 1500);
        server.tapKey(XK_a);
        waitUntil([&] { return !field->text().isEmpty(); }, 1500);
        EXPECT_EQ(field->text(), keyable ? QStringLiteral("a") : QString()) << keyable;
        island->close(false);
        EXPECT_FALSE(field->hasFocus());
        island.reset();
    }
}

TEST_F(IslandDesktopTest, ABottomToastIsACardAboveTheTaskbarAndLeftOutOfFreezes)
{
    Preferences::shared().setNotchHUD(false);
    // White below the toast's place, shown before it.
    const QRect visibleArea = QGuiApplication::primaryScreen()->availableGeometry();
    below.setGeometry(visibleArea.left(), visibleArea.bottom() - 300, visibleArea.width(), 300);
    ASSERT_TRUE(waitUntil([&] { return server.geometry(below.winId()).top() == visibleArea.bottom() - 300; }));
    ToastPresenter toasts([](const QString&, double) { return false; });
    toasts.show(QStringLiteral("Picture for the chat is on the clipboard"), 30);
    PanelWindow* panel = toasts.panel();
    ASSERT_TRUE(panel);
    const quint64 id = panel->windowNumber();
    ASSERT_TRUE(waitUntil([&] { return server.viewable(id); }));
    EXPECT_TRUE(server.overrideRedirect(id));
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect where = server.geometry(id);
    EXPECT_EQ(where.height(), 40);
    EXPECT_EQ(where.bottom() + 1, visible.bottom() + 1 - 90);
    EXPECT_NEAR(where.center().x(), visible.center().x(), 1);
    // The card over white, then a freeze without it, even when what lay
    // below takes its time to repaint.
    std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    QImage seen;
    ASSERT_TRUE(waitUntil([&] {
        auto shot = grabber->grab(where.adjusted(-10, -10, 10, 10));
        if (shot)
            seen = *shot;
        if (!shot || seen.pixelColor(30, 30).lightness() > 60)
            return false;
        // Faded in: the text shows white on the card.
        for (int x = 30; x < seen.width() - 30; ++x)
            if (seen.pixelColor(x, seen.height() / 2).lightness() > 200)
                return true;
        return false;
    }));
    test::savePicture(seen, QStringLiteral("desktop-toast"));
    X11CaptureBackend backend(test::captureDesktop());
    auto frozen = backend.freeze(QGuiApplication::primaryScreen());
    // Busy for a moment, as a loaded machine is: the window below cannot
    // repaint what the hidden card leaves on the screen until this ends.
    QThread::msleep(100);
    ASSERT_TRUE(waitUntil([&] { return frozen.isFinished(); }));
    ASSERT_TRUE(frozen.result().has_value());
    EXPECT_EQ(frozen.result()->pixelColor(where.topLeft() + QPoint(20, 20) - screen.topLeft()), QColor(Qt::white));
    Preferences::shared().setNotchHUD(true);
}

} // namespace
} // namespace tolvan
