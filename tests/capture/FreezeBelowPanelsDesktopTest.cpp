// A freeze over windows that lie below the program's panels, on a real X
// server. In a burst of shots the display keeps what they show while a
// panel covers them, so the freeze hides the panel and takes the screen at
// once, with the windows as they are at that moment, even when their
// programs never repaint. While the program idles no window is kept (as
// another client sees the server): the first freeze then waits for what
// the panels covered to repaint.
#include "capture/CaptureExclusions.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "platform/X11ScreenGrabber.h"
#include "support/CaptureDesktop.h"
#include "support/LogCapture.h"
#include "support/ServerView.h"
#include "support/StillWindow.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

QImage stripes(QSize size, int shift)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x + shift) * 3 % 256, (y * 7 + shift) % 256, ((x / 9) ^ (y / 5)) * 40 % 256));
    return image;
}

// How many pixels of `seen` differ from `expected` (of one size); the
// picture is kept in /tmp/freeze-below-png/ for a look.
int differingPixels(const QImage& seen, const QImage& expected, const QString& name)
{
    QDir().mkpath(QStringLiteral("/tmp/freeze-below-png"));
    seen.save(QStringLiteral("/tmp/freeze-below-png/%1.png").arg(name));
    if (seen.size() != expected.size())
        return seen.width() * seen.height();
    const QImage a = seen.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != expected.pixel(x, y);
    return differing;
}

// A panel of the program, plain blue, over `place`: left out of captures
// before it is mapped, as the program's panels are, or only once it shows.
class BluePanel {
public:
    BluePanel(const QRect& place, bool addedFirst)
        : m_panel(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        m_panel.setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette blue = m_panel.palette();
        blue.setColor(QPalette::Window, QColor(0, 0, 255));
        m_panel.setPalette(blue);
        m_panel.setAutoFillBackground(true);
        m_panel.setGeometry(place);
        m_id = quint64(m_panel.winId());
        if (addedFirst)
            CaptureExclusions::windowNumbers().insert(m_id);
        m_panel.show();
        if (!addedFirst)
            CaptureExclusions::windowNumbers().insert(m_id);
    }
    ~BluePanel() { CaptureExclusions::windowNumbers().remove(m_id); }

    quint64 id() const { return m_id; }
    bool visible() const { return m_panel.isVisible(); }

    // Until the display shows it.
    bool shown(ScreenGrabber& grabber)
    {
        return waitUntil([&] {
            const auto seen = grabber.grab(QRect(m_panel.geometry().center(), QSize(1, 1)));
            return seen && seen->pixel(0, 0) == qRgb(0, 0, 255);
        });
    }

private:
    QWidget m_panel;
    quint64 m_id = 0;
};

// Another window below the panels, which repaints what is exposed as soon
// as it is asked to.
class PaintedWindow : public QWidget {
public:
    PaintedWindow(const QRect& place, QImage picture)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
        , m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(place);
        show();
    }
    quint64 id() { return quint64(winId()); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};

// Another client owning the selection a compositing manager holds.
class CompositorStandIn {
public:
    CompositorStandIn()
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        auto* atom = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(m_c, m_window, atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE), XCB_CURRENT_TIME);
        std::free(atom);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~CompositorStandIn() { xcb_disconnect(m_c); }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
};

class FreezeBelowPanelsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        prefs->setRedactSecrets(false);
    }

    std::optional<Captured> take(X11CaptureBackend& backend, const QRect& area)
    {
        QFuture<CaptureBackend::Outcome> future = backend.capture(CaptureRequest::region(QRectF(area)), false);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        const CaptureBackend::Outcome outcome = future.result();
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().caseName().toStdString());
        return outcome ? *outcome : std::nullopt;
    }

    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
};

} // namespace

TEST_F(FreezeBelowPanelsDesktopTest, InABurstOfShotsAPanelOverAWindowThatNeverRepaintsIsLeftOutAtOnce)
{
    // The program runs before the panel shows, as it does, and has just
    // taken a shot.
    X11CaptureBackend backend(test::captureDesktop(std::make_shared<X11ScreenGrabber>()), nullptr, prefs.get());
    ASSERT_TRUE(take(backend, QRect(10, 10, 40, 40)));
    const QRect place(240, 180, 420, 260);
    test::StillWindow below(place);
    ASSERT_TRUE(below.ok());
    const QImage first = stripes(place.size(), 0);
    below.draw(first);
    const auto grabber = std::make_unique<X11ScreenGrabber>();
    ASSERT_EQ(*grabber->grab(place), first);

    BluePanel panel(place.adjusted(40, 30, -60, -50), true);
    ASSERT_TRUE(panel.shown(*grabber));
    test::LogCapture log;
    {
        const std::optional<Captured> captured = take(backend, place);
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        // Every pixel the window's own: none of the panel's.
        EXPECT_EQ(differingPixels(captured->regions[0].image, first, QStringLiteral("first")), 0);
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 0) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(panel.visible());
    ASSERT_TRUE(panel.shown(*grabber));

    // What the window draws while the panel covers it is in the next
    // freeze, as it is when the freeze comes.
    const QImage second = stripes(place.size(), 57);
    below.draw(second);
    {
        const std::optional<Captured> captured = take(backend, place);
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(differingPixels(captured->regions[0].image, second, QStringLiteral("second")), 0);
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 0);
}

TEST_F(FreezeBelowPanelsDesktopTest, TheGrabberKeepsOnlyWhatNoPanelCoversAndNothingUnderACompositor)
{
    const QRect place(700, 420, 160, 120);
    test::StillWindow below(place);
    ASSERT_TRUE(below.ok());
    below.draw(stripes(place.size(), 3));
    const QRect elsewhere(10, 900, 40, 40);

    {
        X11ScreenGrabber grabber;
        EXPECT_FALSE(grabber.showsBelowAtOnce(place, {}));
        grabber.keepContentsBelow(place, {});
        EXPECT_TRUE(grabber.showsBelowAtOnce(place, {}));
        // Still below a panel: kept.
        grabber.keepContentsOnlyBelow({place.adjusted(10, 10, -10, -10)});
        EXPECT_TRUE(grabber.showsBelowAtOnce(place, {}));
        // No longer: let go.
        grabber.keepContentsOnlyBelow({elsewhere});
        EXPECT_FALSE(grabber.showsBelowAtOnce(place, {}));
    }
    {
        // A panel of the program shows over it already: what the display
        // would keep would start with the panel's pixels.
        X11ScreenGrabber grabber;
        BluePanel panel(place.adjusted(20, 20, -20, -20), false);
        ASSERT_TRUE(panel.shown(grabber));
        grabber.keepContentsBelow(place, {panel.id()});
        EXPECT_FALSE(grabber.showsBelowAtOnce(place, {panel.id()}));
    }
    {
        // A compositing manager repaints the screen itself, when it gets
        // to it: nothing shows at once, not even the background.
        X11ScreenGrabber grabber;
        grabber.keepContentsBelow(place, {});
        ASSERT_TRUE(grabber.showsBelowAtOnce(place, {}));
        ASSERT_TRUE(grabber.showsBelowAtOnce(elsewhere, {}));
        CompositorStandIn compositor;
        EXPECT_FALSE(grabber.showsBelowAtOnce(place, {}));
        EXPECT_FALSE(grabber.showsBelowAtOnce(elsewhere, {}));
        X11ScreenGrabber another;
        another.keepContentsBelow(place, {});
        EXPECT_FALSE(another.showsBelowAtOnce(place, {}));
    }
}

TEST_F(FreezeBelowPanelsDesktopTest, WhileTheProgramIdlesNoWindowBelowAPanelIsKept)
{
    X11CaptureBackend::Desktop desktop = test::captureDesktop(std::make_shared<X11ScreenGrabber>());
    desktop.keepWarm = std::chrono::seconds(1);
    X11CaptureBackend backend(desktop, nullptr, prefs.get());
    test::ServerView server;
    ASSERT_TRUE(server.ok());
    const QRect place(200, 600, 160, 120);
    const QImage picture = stripes(place.size(), 5);
    PaintedWindow below(place, picture);
    ASSERT_TRUE(waitUntil([&] { return desktop.grabber->grab(place).value_or(QImage()) == picture; }));

    // Shown while the program idles: what lies below is left as it is.
    BluePanel panel(place.adjusted(20, 20, -20, -20), true);
    ASSERT_TRUE(panel.shown(*desktop.grabber));
    EXPECT_FALSE(server.redirected(below.id()));

    test::LogCapture log;
    {
        // The first freeze waits for the window to repaint what the panel
        // covered.
        const std::optional<Captured> captured = take(backend, place);
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(differingPixels(captured->regions[0].image, picture, QStringLiteral("idle-first")), 0);
        EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);
    }
    // From then on the burst's freezes take it at once.
    EXPECT_TRUE(server.redirected(below.id()));
    ASSERT_TRUE(panel.shown(*desktop.grabber));
    {
        const std::optional<Captured> captured = take(backend, place);
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(differingPixels(captured->regions[0].image, picture, QStringLiteral("idle-second")), 0);
        EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);
    }

    // Once captures pause, it is let go, though the panel still shows, and
    // a panel shown while the program idles keeps nothing either.
    ASSERT_TRUE(waitUntil([&] { return log.lines().filter(QStringLiteral("idle: memory kept")).size() == 1; }, 10000));
    EXPECT_TRUE(panel.visible());
    EXPECT_FALSE(server.redirected(below.id()));
    EXPECT_FALSE(desktop.grabber->showsBelowAtOnce(place, {panel.id()}));
    BluePanel another(place.adjusted(60, 40, 20, 20), true);
    ASSERT_TRUE(another.shown(*desktop.grabber));
    EXPECT_FALSE(server.redirected(below.id()));
}

TEST_F(FreezeBelowPanelsDesktopTest, OnlyTheWindowsThatShowBelowAPanelAreKept)
{
    // Two windows of another program in one place, as maximized windows
    // lie, and a panel over both: the lower one shows nothing there, and
    // each kept window costs the display a picture of its own.
    X11CaptureBackend backend(test::captureDesktop(std::make_shared<X11ScreenGrabber>()), nullptr, prefs.get());
    test::ServerView server;
    ASSERT_TRUE(server.ok());
    const QRect place(260, 560, 200, 140);
    const QImage lowerLooks = stripes(place.size(), 11);
    const QImage upperLooks = stripes(place.size(), 90);
    PaintedWindow lower(place, lowerLooks);
    PaintedWindow upper(place, upperLooks);
    const auto grabber = std::make_unique<X11ScreenGrabber>();
    ASSERT_TRUE(waitUntil([&] { return grabber->grab(place).value_or(QImage()) == upperLooks; }));
    BluePanel panel(place.adjusted(30, 20, -30, -20), true);
    ASSERT_TRUE(panel.shown(*grabber));

    test::LogCapture log;
    {
        const std::optional<Captured> captured = take(backend, place);
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(differingPixels(captured->regions[0].image, upperLooks, QStringLiteral("shown-first")), 0);
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);
    EXPECT_TRUE(server.redirected(upper.id()));
    EXPECT_FALSE(server.redirected(lower.id()));

    // The burst's next freeze does not wait: the window hidden there
    // exposes nothing.
    ASSERT_TRUE(panel.shown(*grabber));
    {
        const std::optional<Captured> captured = take(backend, place);
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(differingPixels(captured->regions[0].image, upperLooks, QStringLiteral("shown-second")), 0);
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);

    // Once the other comes to the top below the panel, it shows there and
    // is not kept: a freeze would wait for it.
    const quint32 below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(server.connection(), xcb_window_t(upper.id()), XCB_CONFIG_WINDOW_STACK_MODE, below);
    server.sync();
    ASSERT_TRUE(waitUntil([&] {
        return grabber->grab(QRect(place.topLeft(), QSize(10, 10))).value_or(QImage()) == lowerLooks.copy(0, 0, 10, 10);
    }));
    EXPECT_FALSE(grabber->showsBelowAtOnce(place, {panel.id()}));
}
