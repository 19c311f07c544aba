// A whole shot on a real X server with a fake credential on the screen: the
// frozen screen is read by Tesseract, the finding is put to the user in the
// review dialog, Return (typed through XTest) hides it, and the saved image
// is painted where the value was.
#include "overlay/DialogSecretReview.h"
#include "support/CaptureDesktop.h"
#include "capture/PlatformTextRecognizer.h"
#include "capture/ScreenshotService.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "session/Session.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace tolvan {
namespace {

// Another client's window over the whole screen whose picture the server
// keeps (a background pixmap): what the user was looking at.
class ScreenPicture {
public:
    explicit ScreenPicture(const QImage& picture)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const QImage rows = picture.convertToFormat(QImage::Format_RGB32);
        const auto w = quint16(rows.width());
        const auto h = quint16(rows.height());
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, screen->root_depth, pixmap, screen->root, w, h);
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        // In bands: one request may not exceed the server's length limit.
        for (int top = 0; top < rows.height(); top += 64) {
            const int band = std::min(64, rows.height() - top);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, quint16(band), 0, qint16(top), 0,
                          screen->root_depth, quint32(rows.bytesPerLine() * band), rows.constScanLine(top));
        }
        m_window = xcb_generate_id(m_c);
        const quint32 values[] = {pixmap, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_window);
        xcb_free_gc(m_c, gc);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~ScreenPicture() { xcb_disconnect(m_c); }
    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_window; }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
};

const QString token = "ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12";

// A terminal's light screen with an exported token among ordinary lines.
QImage terminal(QSize size, QRect* tokenAt)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    const QFontMetrics m(font);
    const QStringList lines{"$ cd ~/work/project && ls", "README.md  src  tests",
                            "$ export GITHUB_TOKEN=" + token, "$ make test"};
    for (int i = 0; i < lines.size(); ++i) {
        const QPoint origin(120, 200 + i * 40);
        p.drawText(origin, lines[i]);
        if (lines[i].contains(token)) {
            const int x = origin.x() + m.horizontalAdvance(lines[i].left(lines[i].indexOf(token)));
            *tokenAt = QRect(x, origin.y() - m.ascent(), m.horizontalAdvance(token), m.height());
        }
    }
    return image;
}

TEST(SecretShotDesktopTest, ATokenOnScreenIsReviewedAndPaintedInTheSavedImage)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    test::XTestClient keys;
    ASSERT_TRUE(keys.ok());
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QRect tokenAt;
    const ScreenPicture shown(terminal(screen->geometry().size(), &tokenAt));
    ASSERT_TRUE(shown.ok());

    QTemporaryDir temp;
    Preferences prefs(temp.filePath("settings.ini"));
    prefs.setSaveDirectoryPath(temp.filePath("shots"));
    prefs.setCopyToClipboard(false);
    prefs.setTextFromImage(false);
    auto recognizer = std::make_shared<PlatformTextRecognizer>(Platform::shared().textReader());
    auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(), nullptr, &prefs);
    backend->setTextRecognizer(recognizer);
    ScreenshotService service(std::move(backend), &prefs);
    service.setPreflight([] { return true; });
    // The whole-screen read may take its time on a slow machine; the step
    // must not give up on it here.
    service.setScanWaits(std::chrono::seconds(60), std::chrono::seconds(60));
    DialogSecretReview review(Platform::shared().windowFocus());
    service.setSecretReview(&review);

    test::LogCapture log;
    service.capture(CaptureRequest::fullScreen());
    ASSERT_TRUE(test::waitUntil([&] { return review.showing() || !service.isCapturing(); }, 60000))
        << log.lines().join('\n').toStdString();
    ASSERT_TRUE(review.showing()) << log.lines().join('\n').toStdString();
    QDialog* dialog = review.dialog().dialog();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->isActiveWindow(); }));
    keys.tapKey(XK_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !service.isCapturing(); }, 20000));

    EXPECT_TRUE(log.contains("hiding 1 of 1 · token×1")) << log.lines().join('\n').toStdString();
    const std::optional<Session> session = Session::load(service.sessions().currentDirectory());
    ASSERT_TRUE(session);
    ASSERT_EQ(session->entries.size(), 1);
    EXPECT_EQ(session->entries[0].hidden, QStringList{"token"});

    // The saved picture (scaled to the agent's budget) is dark over the
    // token and as light as before beside it, on the same line.
    const QImage saved(service.sessions().currentDirectory() + u'/' + session->entries[0].file);
    ASSERT_FALSE(saved.isNull());
    const double sx = double(saved.width()) / screen->geometry().width();
    const double sy = double(saved.height()) / screen->geometry().height();
    const auto meanGrey = [&](const QRect& r) {
        const QRect inside = QRect(int(r.x() * sx), int(r.y() * sy), int(r.width() * sx), int(r.height() * sy))
                                 .adjusted(2, 2, -2, -2);
        double sum = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                sum += qGray(saved.pixel(x, y));
        return sum / (double(inside.width()) * inside.height());
    };
    EXPECT_LT(meanGrey(tokenAt), 40);
    EXPECT_GT(meanGrey(tokenAt.translated(0, 4 * 40)), 200); // empty screen below
}

} // namespace
} // namespace tolvan
