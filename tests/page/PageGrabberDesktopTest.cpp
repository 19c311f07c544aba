// The page grabs on the test desktop: an area inside another application's
// window is read from that window itself, so a panel of ours lying over it
// is in no frame; an area that is not inside one window falls back to the
// desktop as shown.
#include "platform/PageGrabber.h"
#include "platform/XcbReply.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <xcb/xcb.h>

namespace tolvan {
namespace {

using test::waitUntil;

QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 5) & 255, (y * 3) & 255, ((x ^ y) * 7) & 255));
    return image;
}

// Another application's managed window whose contents the server keeps
// (a background pixmap).
class ManagedPattern {
public:
    ManagedPattern(const QRect& at, const QImage& image)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, screen->root_depth, pixmap, screen->root, quint16(at.width()), quint16(at.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, quint16(at.width()), quint16(at.height()), 0, 0, 0,
                      screen->root_depth, quint32(image.sizeInBytes()), image.constBits());
        m_window = xcb_generate_id(m_c);
        const quint32 values[] = {pixmap};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, qint16(at.x()), qint16(at.y()),
                          quint16(at.width()), quint16(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP, values);
        xcb_map_window(m_c, m_window);
        xcb_free_gc(m_c, gc);
        xcb_flush(m_c);
    }
    ~ManagedPattern() { xcb_disconnect(m_c); }

    // The client area on the root once the window manager placed it.
    std::optional<QRect> placed()
    {
        XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_window), nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, m_window, m_root, 0, 0), nullptr));
        XcbReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr));
        if (!g || !t || !a || a->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        return QRect(t->dst_x, t->dst_y, g->width, g->height);
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

TEST(PageGrabberDesktopTest, TheWindowIsReadOnItsOwnAndTheRootElsewhere)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "needs the desktop session";
    const QImage image = pattern(QSize(240, 160));
    ManagedPattern other(QRect(300, 200, 240, 160), image);
    std::optional<QRect> client;
    ASSERT_TRUE(waitUntil([&] { return (client = other.placed()).has_value() && client->y() > 200; }));
    QThread::msleep(200);

    // A panel of ours over the middle of the area, painted red.
    QWidget panel(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette red = panel.palette();
    red.setColor(QPalette::Window, Qt::red);
    panel.setPalette(red);
    panel.setAutoFillBackground(true);
    panel.setGeometry(client->adjusted(60, 40, -60, -40));
    panel.show();
    waitUntil([] { return false; }, 300);

    const QRect area = client->adjusted(10, 10, -10, -10);
    const std::unique_ptr<PageGrabber> grabber = PageGrabber::x11();
    const PageGrabber::Setup setup = grabber->prepare(area, {quint64(panel.winId())});
    ASSERT_EQ(setup.way, PageGrabber::Way::window) << setup.why.toStdString();
    const auto grabbed = grabber->grab();
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(*grabbed, image.copy(10, 10, area.width(), area.height()));
    grabber->finish();

    // Beyond the window: the desktop as shown, the panel in it.
    const PageGrabber::Setup wide = grabber->prepare(client->adjusted(-30, 0, 0, 0), {quint64(panel.winId())});
    EXPECT_EQ(wide.way, PageGrabber::Way::root);
    EXPECT_EQ(wide.why, "the area is not inside one window");
    const auto shown = grabber->grab();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelColor(shown->width() / 2 + 15, shown->height() / 2), QColor(Qt::red));
}

} // namespace
} // namespace tolvan
