#pragma once

// Another program's window that shows what it was last told to draw and
// never repaints: it has no background and reads no events, as a program
// that hangs or is busy does. Where a window over it goes, only a display
// that keeps its contents shows it again; what it draws while covered is
// lost otherwise.
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace tolvan::test {

class StillWindow {
public:
    explicit StillWindow(const QRect& at)
        : m_at(at)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_depth = screen->root_depth;
        m_window = xcb_generate_id(m_c);
        // Override-redirect: mapped where it is asked, at once, with no frame.
        const quint32 values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, qint16(at.x()), qint16(at.y()),
                          quint16(at.width()), quint16(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        m_gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_c, m_window);
        sync();
    }
    ~StillWindow()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    StillWindow(const StillWindow&) = delete;
    StillWindow& operator=(const StillWindow&) = delete;

    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_window && m_depth == 24; }
    quint32 id() const { return m_window; }
    QRect geometry() const { return m_at; }

    // Draws `picture` (the window's size) over all of the window; what of
    // it is covered reaches the screen only if the display keeps it.
    void draw(const QImage& picture)
    {
        const QImage rows = picture.convertToFormat(QImage::Format_RGB32);
        // In strips: one request may not carry a large picture.
        const int strip = std::max(1, 200'000 / int(rows.bytesPerLine()));
        for (int y = 0; y < rows.height(); y += strip) {
            const int count = std::min(strip, rows.height() - y);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, quint16(rows.width()), quint16(count), 0,
                          qint16(y), 0, m_depth, quint32(rows.bytesPerLine() * count), rows.constScanLine(y));
        }
        sync();
    }

    // To the bottom of the stack: below the windows the window manager
    // stacks, as an ordinary application's window may be.
    void lower()
    {
        const quint32 below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        sync();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    QRect m_at;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    quint8 m_depth = 0;
};

} // namespace tolvan::test
