// The X11 grabber against desktops that change under it: a desktop that
// grows (a monitor added) after the grabber connected is grabbed at its new
// size; every picture keeps its own pixels, and none leaves shared memory
// behind once it is let go.
#include "platform/X11ScreenGrabber.h"
#include "platform/XcbReply.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

#include <xcb/xcb.h>

using namespace tolvan;

inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << " x " << size.height();
}

namespace {

// An Xvfb of the test's own whose desktop xrandr can shrink and grow back up
// to the size it started with: the desktop session's display stays as the
// other tests expect it.
class ResizableDisplay {
public:
    ResizableDisplay()
    {
        // The display number comes on standard output once the server answers.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!m_server.waitForStarted(5000))
            return;
        while (!m_server.canReadLine() && m_server.waitForReadyRead(10000)) {
        }
        const QByteArray number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_name = ':' + number;
    }
    ~ResizableDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
    }

    QByteArray name() const { return m_name; }

    // xrandr's own words when it fails; empty when the desktop has the size.
    QString resize(QSize size)
    {
        const QString fb = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // The one output has a mode of the starting size only: it is turned
        // off to shrink the desktop and back on once the desktop has room.
        const QStringList arguments = size == QSize(1920, 1080)
            ? QStringList{"--fb", fb, "--output", "screen", "--auto"}
            : QStringList{"--output", "screen", "--off", "--fb", fb};
        QProcess xrandr;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(m_name));
        xrandr.setProcessEnvironment(env);
        xrandr.setProcessChannelMode(QProcess::MergedChannels);
        xrandr.start(QStringLiteral("xrandr"), arguments);
        if (!xrandr.waitForFinished(10000) || xrandr.exitCode() != 0)
            return QStringLiteral("xrandr %1: %2").arg(arguments.join(' '), QString::fromUtf8(xrandr.readAll()));
        return {};
    }

private:
    QProcess m_server;
    QByteArray m_name;
};

// A window of one colour that another client shows on that display.
class ColourWindow {
public:
    ColourWindow(const QByteArray& display, const QRect& at, QRgb colour)
        : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t window = xcb_generate_id(m_c);
        const quint32 values[] = {colour & 0xffffffu, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, qint16(at.x()), qint16(at.y()),
                          quint16(at.width()), quint16(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, window);
        XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~ColourWindow() { xcb_disconnect(m_c); }

private:
    xcb_connection_t* m_c;
};

// The System V shared-memory segments this process has attached.
int attachedSegments()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("/SYSV"));
}

TEST(X11ScreenGrabberDesktopTest, GrabsTheAreaADesktopGainedAfterConnecting)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        << "xrandr (x11-xserver-utils) is missing: run scripts/install-deps";
    ResizableDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no Xvfb of its own";
    const QSize small(1280, 720);
    const QSize large(1920, 1080);
    const QRect gained(1500, 800, 64, 48); // outside the small desktop
    const QRgb colour = qRgb(30, 160, 90);

    for (const bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "plain requests");
        ASSERT_EQ(display.resize(small), QString());
        X11ScreenGrabber grabber(display.name(), shm);
        ASSERT_EQ(grabber.desktopSize(), small);
        ASSERT_EQ(grabber.usesSharedMemory(), shm);
        // A whole-desktop grab first: a segment sized for the small desktop.
        ASSERT_TRUE(grabber.grab(QRect(QPoint(0, 0), small)));
        EXPECT_EQ(grabber.grab(gained).error().kind, ScreenGrabber::Error::Kind::outsideRoot);

        ASSERT_EQ(display.resize(large), QString());
        const ColourWindow window(display.name(), gained, colour);
        EXPECT_EQ(grabber.desktopSize(), large);
        const std::expected<QImage, ScreenGrabber::Error> area = grabber.grab(gained);
        ASSERT_TRUE(area) << area.error().caseName().toStdString();
        QImage expected(gained.size(), QImage::Format_RGB32);
        expected.fill(colour);
        EXPECT_EQ(*area, expected);
        const std::expected<QImage, ScreenGrabber::Error> whole = grabber.grab(QRect(QPoint(0, 0), large));
        ASSERT_TRUE(whole) << whole.error().caseName().toStdString();
        EXPECT_EQ(whole->size(), large);
        EXPECT_EQ(whole->pixel(gained.center()), colour);
        EXPECT_EQ(grabber.usesSharedMemory(), shm);
    }
}

TEST(X11ScreenGrabberDesktopTest, PicturesKeepTheirPixelsAndKeptSegmentsServeTheNextGrabsUntilIdle)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    const QByteArray display = qgetenv("DISPLAY");
    const int before = attachedSegments();
    ASSERT_GE(before, 0);
    const QRect place(200, 150, 40, 30);
    {
        X11ScreenGrabber grabber(display);
        ASSERT_TRUE(grabber.usesSharedMemory());
        const QRect desktop(QPoint(0, 0), grabber.desktopSize());
        const uchar* kept = nullptr;
        const uchar* keptToo = nullptr;
        {
            // Two screens in two colours, both alive at once: each picture
            // keeps its own pixels (the second grab may not reuse the first
            // picture's memory), and so do small pictures.
            std::optional<ColourWindow> window(std::in_place, display, place, qRgb(200, 20, 20));
            const std::expected<QImage, ScreenGrabber::Error> red = grabber.grab(desktop);
            const std::expected<QImage, ScreenGrabber::Error> redSmall = grabber.grab(place);
            window.emplace(display, place, qRgb(20, 20, 200));
            const std::expected<QImage, ScreenGrabber::Error> blue = grabber.grab(desktop);
            const std::expected<QImage, ScreenGrabber::Error> blueSmall = grabber.grab(place);
            ASSERT_TRUE(red && blue && redSmall && blueSmall);
            EXPECT_EQ(red->pixel(place.topLeft() + QPoint(5, 5)), qRgb(200, 20, 20));
            EXPECT_EQ(redSmall->pixel(5, 5), qRgb(200, 20, 20));
            EXPECT_EQ(blue->pixel(place.topLeft() + QPoint(5, 5)), qRgb(20, 20, 200));
            EXPECT_EQ(blueSmall->pixel(5, 5), qRgb(20, 20, 200));
            EXPECT_NE(red->constBits(), blue->constBits());
            EXPECT_EQ(qAlpha(red->pixel(0, 0)), 255);
            kept = blue->constBits();
            keptToo = red->constBits();
        }
        // The pictures are gone: one segment stays for the next shot (the
        // larger, a screen's worth), and the next grab lives in it.
        EXPECT_EQ(attachedSegments(), before + 1);
        std::expected<QImage, ScreenGrabber::Error> again = grabber.grab(desktop);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->constBits() == kept || again->constBits() == keptToo)
            << "a new segment although one was kept";
        // Freshly written: the blue window is gone.
        EXPECT_NE(again->pixel(place.topLeft() + QPoint(5, 5)), qRgb(20, 20, 200));
        EXPECT_EQ(attachedSegments(), before + 1);
        {
            // Shots that overlap: a grab while a picture is still in use
            // makes a second segment, and both stay while either is lent.
            const std::expected<QImage, ScreenGrabber::Error> next = grabber.grab(desktop);
            ASSERT_TRUE(next);
            EXPECT_EQ(attachedSegments(), before + 2);
            const uchar* first = again->constBits();
            again = std::unexpected(ScreenGrabber::Error{});
            EXPECT_EQ(attachedSegments(), before + 2);
            const std::expected<QImage, ScreenGrabber::Error> third = grabber.grab(desktop);
            ASSERT_TRUE(third);
            EXPECT_EQ(third->constBits(), first) << "the segment that came back serves the next overlapping grab";
            EXPECT_EQ(attachedSegments(), before + 2);
        }
        // The last picture back: one segment stays.
        EXPECT_EQ(attachedSegments(), before + 1);
        again = grabber.grab(desktop);
        ASSERT_TRUE(again);
        EXPECT_EQ(attachedSegments(), before + 1);

        // Idle: the kept segment goes at once, the lent one with its picture.
        grabber.releaseKept();
        EXPECT_EQ(attachedSegments(), before + 1);
        const QRgb first = again->pixel(0, 0);
        EXPECT_EQ(qAlpha(first), 255); // the lent picture is untouched
    }
    EXPECT_EQ(attachedSegments(), before) << "shared memory kept after the grabber went";
    {
        X11ScreenGrabber grabber(display);
        const QRect desktop(QPoint(0, 0), grabber.desktopSize());
        {
            const std::expected<QImage, ScreenGrabber::Error> picture = grabber.grab(desktop);
            ASSERT_TRUE(picture);
            grabber.releaseKept();
        }
        EXPECT_EQ(attachedSegments(), before) << "a picture lent while the grabber went idle came back to be kept";
        // A grab after idling makes a segment and keeps it again.
        ASSERT_TRUE(grabber.grab(desktop));
        EXPECT_EQ(attachedSegments(), before + 1);
    }
    EXPECT_EQ(attachedSegments(), before) << "shared memory kept after the grabber went";
}

} // namespace
