// The desktop backend on a real X server: a known pattern is frozen exactly,
// the program's own excluded panel is left out and shown again, a scaled
// screen reports its scale, and the frozen picture is let go once a shot is
// over.
#include "capture/CaptureExclusions.h"
#include "support/CaptureDesktop.h"
#include "capture/TextRecognizer.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/XcbReply.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

// Another X client that shows a window whose contents the server keeps
// itself (a background pixmap), so it is there again the moment a window
// above it goes away.
class PatternWindow {
public:
    PatternWindow(const QRect& at, const QImage& pattern)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, screen->root_depth, pixmap, screen->root, quint16(at.width()), quint16(at.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        const QImage rows = pattern.convertToFormat(QImage::Format_RGB32);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, quint16(at.width()), quint16(at.height()), 0, 0, 0,
                      screen->root_depth, quint32(rows.sizeInBytes()), rows.constBits());
        m_window = xcb_generate_id(m_c);
        const quint32 values[] = {pixmap, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, qint16(at.x()), qint16(at.y()),
                          quint16(at.width()), quint16(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_window);
        xcb_free_gc(m_c, gc);
        XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~PatternWindow() { xcb_disconnect(m_c); }

    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_window; }

    // Whether a window of any client is mapped and viewable.
    bool viewable(quint32 window)
    {
        XcbReply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
};

// Another X client whose window has no background: the display leaves
// whatever stood over it on the screen until the client draws, and this one
// draws late when it is exposed, in two steps (the upper half, then the
// lower), as a busy application does.
class LateWindow {
public:
    LateWindow(const QRect& at, const QImage& pattern)
        : m_at(at)
        , m_rows(pattern.convertToFormat(QImage::Format_RGB32))
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_depth = screen->root_depth;
        m_window = xcb_generate_id(m_c);
        const quint32 values[] = {XCB_BACK_PIXMAP_NONE, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, qint16(at.x()), qint16(at.y()),
                          quint16(at.width()), quint16(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                          values);
        m_gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
        m_drawer = std::thread([this] { serve(); });
    }
    ~LateWindow()
    {
        m_stop = true;
        if (m_drawer.joinable())
            m_drawer.join();
        xcb_disconnect(m_c);
    }

    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_window; }
    int drawn() const { return m_drawn; }

private:
    void serve()
    {
        while (!m_stop) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_c);
            if (!event) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const bool lastExpose = (event->response_type & 0x7f) == XCB_EXPOSE
                && reinterpret_cast<xcb_expose_event_t*>(event)->count == 0;
            std::free(event);
            if (!lastExpose)
                continue;
            const int half = m_at.height() / 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            put(0, half);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            put(half, m_at.height() - half);
            ++m_drawn;
        }
    }
    void put(int y, int rows)
    {
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, quint16(m_at.width()), quint16(rows), 0,
                      qint16(y), 0, m_depth, quint32(m_rows.bytesPerLine() * rows), m_rows.constScanLine(y));
        xcb_flush(m_c);
    }

    QRect m_at;
    QImage m_rows;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    quint8 m_depth = 24;
    std::thread m_drawer;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_drawn{0};
};

// A panel of the program, plain red, over `place` and left out of captures.
class RedPanel {
public:
    explicit RedPanel(const QRect& place)
        : m_panel(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        m_panel.setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette red = m_panel.palette();
        red.setColor(QPalette::Window, Qt::red);
        m_panel.setPalette(red);
        m_panel.setAutoFillBackground(true);
        m_panel.setGeometry(place);
        m_panel.show();
        m_id = quint32(m_panel.winId());
        CaptureExclusions::windowNumbers().insert(m_id);
    }
    ~RedPanel() { CaptureExclusions::windowNumbers().remove(m_id); }

    quint32 id() const { return m_id; }

    // Until the display shows it.
    bool shown(ScreenGrabber& grabber)
    {
        return waitUntil([&] {
            const auto seen = grabber.grab(QRect(m_panel.geometry().center(), QSize(1, 1)));
            return seen && seen->pixel(0, 0) == qRgb(255, 0, 0);
        });
    }

private:
    QWidget m_panel;
    quint32 m_id = 0;
};

bool holdsRed(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) == qRgb(255, 0, 0))
                return true;
    return false;
}

QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 3));
    return image;
}

// An overlay that keeps a copy of the picture it was shown and hands back
// one area as soon as the event loop runs, as a quick drag would.
class QuickOverlay : public SelectionOverlay {
public:
    explicit QuickOverlay(QImage* shown)
        : m_shown(shown)
    {
    }
    QFuture<QList<SelectedRegion>> run(QScreen*, const QImage& frozen, const ImageBudget&, bool, DictationController*,
                                       std::optional<QFuture<QList<TextTokens::FrameWord>>>) override
    {
        *m_shown = frozen;
        m_promise.start();
        QTimer::singleShot(0, [this] {
            SelectedRegion area;
            area.rect = QRectF(10, 10, 120, 80);
            m_promise.addResult(QList<SelectedRegion>{area});
            m_promise.finish();
        });
        return m_promise.future();
    }
    void cancel(CloseReason) override {}
    void toggleMicrophone() override {}

private:
    QImage* m_shown;
    QPromise<QList<SelectedRegion>> m_promise;
};

// The System V shared-memory segments this process has attached.
int attachedSegments()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("/SYSV"));
}

// Reads nothing; counts how often it was asked to give back its engines.
class IdleCountingRecognizer final : public TextRecognizer {
public:
    SecretScanner::Reading recognize(const QImage&, const QStringList&) override { return QList<OCRLine>{}; }
    SecretScanner::Reading readTiles(const QImage&, const QStringList&) override { return QList<OCRLine>{}; }
    void releaseIdle() override { ++released; }
    std::atomic<int> released{0};
};

class ScreenCaptureDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        prefs->setRedactSecrets(false);
    }

    std::optional<Captured> take(X11CaptureBackend& backend, const CaptureRequest& request)
    {
        QFuture<CaptureBackend::Outcome> future = backend.capture(request, false);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        const CaptureBackend::Outcome outcome = future.result();
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().caseName().toStdString());
        return outcome ? *outcome : std::nullopt;
    }

    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
};

} // namespace

TEST_F(ScreenCaptureDesktopTest, PatternFrozenExactlyWithoutOwnPanel)
{
    const QRect place(300, 200, 64, 48);
    const QImage expected = pattern(place.size());
    PatternWindow other(place, expected);
    ASSERT_TRUE(other.ok());

    // The program's own panel over the pattern.
    QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette red = panel.palette();
    red.setColor(QPalette::Window, Qt::red);
    panel.setPalette(red);
    panel.setAutoFillBackground(true);
    panel.setGeometry(place.adjusted(8, 8, -8, -8));
    panel.show();
    const quint32 id = quint32(panel.winId());
    ASSERT_TRUE(waitUntil([&] { return other.viewable(id); }));
    // Painted, so that a grab that did not leave it out would show it.
    const std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    ASSERT_TRUE(waitUntil([&] {
        const auto seen = grabber->grab(QRect(place.center(), QSize(1, 1)));
        return seen && seen->pixel(0, 0) == qRgb(255, 0, 0);
    }));
    CaptureExclusions::windowNumbers().insert(id);

    X11CaptureBackend backend(test::captureDesktop(), nullptr, prefs.get());
    test::LogCapture log;
    const std::optional<Captured> captured = take(backend, CaptureRequest::region(QRectF(place)));
    CaptureExclusions::windowNumbers().remove(id);
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->regions.size(), 1);
    EXPECT_EQ(captured->regions[0].image.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_FALSE(captured->secretScan);
    EXPECT_EQ(captured->frozen.format(), QImage::Format_RGB32);
    EXPECT_EQ(log.lines().filter(QStringLiteral("frozen display ")).size(), 1);
    // A window lies below: its repaint was waited for.
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);

    // Shown again, and where it was.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(waitUntil([&] { return other.viewable(id); }));
}

TEST_F(ScreenCaptureDesktopTest, PanelOverAWindowThatRepaintsLateIsLeftOut)
{
    const QRect place(420, 260, 80, 60);
    const QImage expected = pattern(place.size());
    LateWindow late(place, expected);
    ASSERT_TRUE(late.ok());
    ASSERT_TRUE(waitUntil([&] { return late.drawn() == 1; }));
    const std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    RedPanel panel(place.adjusted(10, 10, -10, -10));
    ASSERT_TRUE(panel.shown(*grabber));

    X11CaptureBackend backend(test::captureDesktop(), nullptr, prefs.get());
    test::LogCapture log;
    const std::optional<Captured> captured = take(backend, CaptureRequest::region(QRectF(place)));
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->regions.size(), 1);
    EXPECT_EQ(captured->regions[0].image.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(late.drawn(), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);

    // What the wait saw settle is kept from then on: the next freeze takes
    // it at once, and the window is not asked to repaint again.
    ASSERT_TRUE(panel.shown(*grabber));
    const std::optional<Captured> again = take(backend, CaptureRequest::region(QRectF(place)));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->regions.size(), 1);
    EXPECT_EQ(again->regions[0].image.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 1);
    EXPECT_EQ(late.drawn(), 2);
}

TEST_F(ScreenCaptureDesktopTest, PanelOverTheDesktopBackgroundIsLeftOutWithoutAWait)
{
    const QRect place(520, 380, 90, 50);
    const std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    ASSERT_TRUE(grabber->showsBelowAtOnce(place, {})) << "the test wants a bare part of the desktop";
    const auto bare = grabber->grab(place);
    ASSERT_TRUE(bare);
    ASSERT_FALSE(holdsRed(*bare));
    {
        RedPanel panel(place);
        ASSERT_TRUE(panel.shown(*grabber));
        EXPECT_FALSE(grabber->showsBelowAtOnce(place, {}));
        EXPECT_TRUE(grabber->showsBelowAtOnce(place, {panel.id()}));
        X11CaptureBackend backend(test::captureDesktop(), nullptr, prefs.get());
        test::LogCapture log;
        const std::optional<Captured> captured = take(backend, CaptureRequest::region(QRectF(place)));
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(captured->regions[0].image.convertToFormat(QImage::Format_RGB32), *bare);
        EXPECT_EQ(log.lines().filter(QStringLiteral("freeze: waited ")).size(), 0);
    }

    // Another client's window over a part of it, mapped or not.
    const QRect beside(place.right() + 40, place.top(), 30, 30);
    PatternWindow other(QRect(place.topLeft() + QPoint(20, 10), QSize(30, 20)), pattern(QSize(30, 20)));
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(grabber->showsBelowAtOnce(place, {}));
    EXPECT_TRUE(grabber->showsBelowAtOnce(beside, {}));
}

TEST_F(ScreenCaptureDesktopTest, FrozenPictureLetGoOnceTheShotIsOver)
{
    X11CaptureBackend backend(test::captureDesktop(), nullptr, prefs.get());
    QImage shown;
    backend.setOverlayMaker([&shown] { return std::make_unique<QuickOverlay>(&shown); });
    {
        const std::optional<Captured> captured = take(backend, CaptureRequest::interactive());
        ASSERT_TRUE(captured);
        ASSERT_EQ(captured->regions.size(), 1);
        EXPECT_EQ(captured->frozen.cacheKey(), shown.cacheKey());
    }
    // A screen's picture is tens of megabytes: between shots only this test
    // may hold it, not the backend nor its last overlay.
    EXPECT_TRUE(waitUntil([&] { return shown.isDetached(); }));
    EXPECT_FALSE(backend.activeOverlay());
}

TEST_F(ScreenCaptureDesktopTest, KeptMemoryGoesWhenCapturesPauseAndComesBackWithTheNextShot)
{
    const int before = attachedSegments();
    ASSERT_GE(before, 0);
    X11CaptureBackend::Desktop desktop = test::captureDesktop(std::make_shared<X11ScreenGrabber>());
    ASSERT_TRUE(desktop.grabber->usesSharedMemory());
    desktop.keepWarm = std::chrono::seconds(2);
    X11CaptureBackend backend(desktop, nullptr, prefs.get());
    int released = 0;
    backend.setIdleRelease([&released] { ++released; });
    const auto recognizer = std::make_shared<IdleCountingRecognizer>();
    backend.setTextRecognizer(recognizer);
    test::LogCapture log;

    for (int shot = 0; shot < 2; ++shot) {
        {
            const std::optional<Captured> captured = take(backend, CaptureRequest::fullScreen());
            ASSERT_TRUE(captured);
            EXPECT_EQ(qAlpha(captured->frozen.pixel(0, 0)), 255);
        }
        // Warm for the next shot: the picture's segment is kept, and the
        // one made for a shot that follows while the picture is still held.
        EXPECT_TRUE(waitUntil([&] { return attachedSegments() >= before + 1; })) << "shot " << shot;
        EXPECT_LE(attachedSegments(), before + 2) << "shot " << shot;
        EXPECT_EQ(released, shot);
        // Once captures pause, all of it goes.
        EXPECT_TRUE(waitUntil([&] { return attachedSegments() == before && released == shot + 1; }, 20000))
            << "shot " << shot << ": " << attachedSegments() - before << " segment(s) kept";
        EXPECT_EQ(recognizer->released, shot + 1) << "the reading's engines go with the rest";
        EXPECT_TRUE(waitUntil([&] { return log.lines().filter(QStringLiteral("idle: memory kept")).size() == shot + 1; }));
    }
}

TEST_F(ScreenCaptureDesktopTest, MemoryMadeReadyAtStartGoesOnceTheProgramIdles)
{
    const int before = attachedSegments();
    ASSERT_GE(before, 0);
    X11CaptureBackend::Desktop desktop = test::captureDesktop(std::make_shared<X11ScreenGrabber>());
    ASSERT_TRUE(desktop.grabber->usesSharedMemory());
    desktop.keepWarm = std::chrono::seconds(3);
    X11CaptureBackend backend(desktop, nullptr, prefs.get());
    test::LogCapture log;
    // As the program does at start, before any shot.
    backend.prepareFreeze();
    EXPECT_TRUE(waitUntil([&] { return log.lines().filter(QStringLiteral("idle: memory kept")).size() == 1; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return attachedSegments() == before; }))
        << attachedSegments() - before << " segment(s) kept";
}

TEST_F(ScreenCaptureDesktopTest, GrabberMakesMemoryReadyForTheNextPictureButNoMoreThanItKeeps)
{
    const int before = attachedSegments();
    ASSERT_GE(before, 0);
    const auto grabber = std::make_unique<X11ScreenGrabber>();
    ASSERT_TRUE(grabber->usesSharedMemory());
    const QRect whole(QPoint(0, 0), grabber->desktopSize());
    grabber->prepare(whole);
    EXPECT_EQ(attachedSegments(), before + 1);
    grabber->prepare(whole); // ready already
    EXPECT_EQ(attachedSegments(), before + 1);
    {
        // A picture holds that one: the next grab gets one made ready.
        const std::expected<QImage, ScreenGrabber::Error> held = grabber->grab(whole);
        ASSERT_TRUE(held);
        grabber->prepare(whole);
        EXPECT_EQ(attachedSegments(), before + 2);
        const std::expected<QImage, ScreenGrabber::Error> alsoHeld = grabber->grab(whole);
        ASSERT_TRUE(alsoHeld);
        // Both kept ones lent: a third would only be made to go again.
        grabber->prepare(whole);
        EXPECT_EQ(attachedSegments(), before + 2);
    }
    // Every picture back: one stays for the next freeze, the other goes.
    EXPECT_EQ(attachedSegments(), before + 1);
    grabber->releaseKept();
    EXPECT_EQ(attachedSegments(), before);
}

TEST_F(ScreenCaptureDesktopTest, MemoryReadiedBesideAFreezeServesItsGrabAndGoesWhenLetGo)
{
    const int before = attachedSegments();
    ASSERT_GE(before, 0);
    const auto grabber = std::make_unique<X11ScreenGrabber>();
    ASSERT_TRUE(grabber->usesSharedMemory());
    const QRect whole(QPoint(0, 0), grabber->desktopSize());
    // Made ready and never grabbed into: it goes all the same.
    grabber->readyMemory(whole);
    EXPECT_EQ(attachedSegments(), before + 1);
    grabber->releaseKept();
    EXPECT_EQ(attachedSegments(), before);

    grabber->readyMemory(whole);
    grabber->readyMemory(whole); // ready already
    EXPECT_EQ(attachedSegments(), before + 1);
    {
        // The grab takes the one made ready, and its picture is the
        // screen's, as plain requests read it.
        const std::expected<QImage, ScreenGrabber::Error> held = grabber->grab(whole);
        ASSERT_TRUE(held);
        EXPECT_EQ(attachedSegments(), before + 1);
        const std::expected<QImage, ScreenGrabber::Error> plain = X11ScreenGrabber(QByteArray(), false).grab(whole);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*held, *plain);
    }
    grabber->releaseKept();
    EXPECT_EQ(attachedSegments(), before);
}

TEST_F(ScreenCaptureDesktopTest, GrabberReadsWithAndWithoutSharedMemory)
{
    const QRect place(700, 500, 33, 17); // an odd width: rows not a multiple of two pixels
    const QImage expected = pattern(place.size());
    PatternWindow other(place, expected);
    ASSERT_TRUE(other.ok());
    for (bool shm : {true, false}) {
        const auto grabber = std::make_unique<X11ScreenGrabber>(QByteArray(), shm);
        EXPECT_EQ(grabber->usesSharedMemory(), shm);
        const std::expected<QImage, ScreenGrabber::Error> image = grabber->grab(place);
        ASSERT_TRUE(image);
        EXPECT_EQ(*image, expected);
        EXPECT_EQ(image->pixel(0, 0) >> 24, 0xffu);
        const QSize desktop = grabber->desktopSize();
        EXPECT_EQ(grabber->grab(QRect(QPoint(desktop.width() - 10, 0), QSize(20, 20))).error().kind,
                  ScreenGrabber::Error::Kind::outsideRoot);
    }
    // A large picture comes through shared memory in bands: it holds what
    // one plain request reads, every pixel opaque, the pattern in its place.
    const auto viaShm = std::make_unique<X11ScreenGrabber>(QByteArray(), true);
    const auto plain = std::make_unique<X11ScreenGrabber>(QByteArray(), false);
    const QRect large(0, 0, viaShm->desktopSize().width(), 1001); // rows not a multiple of the bands
    const std::expected<QImage, ScreenGrabber::Error> banded = viaShm->grab(large);
    const std::expected<QImage, ScreenGrabber::Error> whole = plain->grab(large);
    ASSERT_TRUE(banded && whole);
    EXPECT_EQ(*banded, *whole);
    EXPECT_EQ(banded->copy(place), expected);
    bool opaque = true;
    for (int y = 0; y < banded->height() && opaque; ++y)
        for (int x = 0; x < banded->width() && opaque; ++x)
            opaque = qAlpha(banded->pixel(x, y)) == 255;
    EXPECT_TRUE(opaque);
}

TEST_F(ScreenCaptureDesktopTest, ScaledScreenReportsItsScale)
{
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        X11CaptureBackend backend(test::captureDesktop(), nullptr, prefs.get());
        test::LogCapture log;
        const std::optional<Captured> captured = take(backend, CaptureRequest::fullScreen());
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->scale, 2.0);
        EXPECT_EQ(captured->screenSize, QSizeF(960, 540));
        EXPECT_EQ(captured->frozen.size(), QSize(1920, 1080));
        EXPECT_EQ(log.lines().filter(QRegularExpression("frozen display .+: 1920×1080 px @2\\.0x in \\d+ ms$")).size(), 1)
            << log.entries().join('\n').toStdString();
        return;
    }
    // The scale is fixed when the application starts: ask a second run of
    // this program.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ScreenCaptureDesktopTest.ScaledScreenReportsItsScale"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
