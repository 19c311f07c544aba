#include "platform/PointerControl.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace tolvan {

PointerControl::~PointerControl() = default;

int PointerControl::clicks(double delta)
{
    if (!std::isfinite(delta) || delta == 0)
        return 0;
    const double whole = std::round(std::abs(delta) / clickPoints);
    const int count = whole >= 1 ? (whole > 10000 ? 10000 : int(whole)) : 1;
    return delta > 0 ? count : -count;
}

namespace {

class RefusingPointer final : public PointerControl {
public:
    std::optional<QPoint> position() override { return std::nullopt; }
    bool warp(QPoint) override { return false; }
    bool move(QPoint) override { return false; }
    double wheel(QPoint, double) override { return 0; }
};

// Button 4 turns the wheel toward the top of the content, button 5 toward
// its end; each press and release is one click.
class X11Pointer final : public PointerControl {
public:
    explicit X11Pointer(QByteArray display)
        : m_display(std::move(display))
    {
    }
    ~X11Pointer() override
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

    std::optional<QPoint> position() override
    {
        std::lock_guard lock(m_mutex);
        if (!connect())
            return std::nullopt;
        XcbReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
        if (!reply)
            return std::nullopt;
        return QPoint(reply->root_x, reply->root_y);
    }

    bool warp(QPoint point) override
    {
        std::lock_guard lock(m_mutex);
        if (!connect())
            return false;
        xcb_warp_pointer(m_c, XCB_NONE, m_root, 0, 0, 0, 0, qint16(point.x()), qint16(point.y()));
        return sync();
    }

    bool move(QPoint point) override
    {
        std::lock_guard lock(m_mutex);
        if (!connect() || !m_xtest)
            return false;
        fakeMotion(point);
        return sync();
    }

    double wheel(QPoint point, double delta) override
    {
        const int count = clicks(delta);
        if (count == 0)
            return 0;
        std::lock_guard lock(m_mutex);
        if (!connect() || !m_xtest)
            return 0;
        fakeMotion(point);
        const quint8 button = count > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(count); ++i) {
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        return sync() ? count * clickPoints : 0;
    }

private:
    bool connect()
    {
        if (m_c && !xcb_connection_has_error(m_c))
            return true;
        if (m_c)
            xcb_disconnect(m_c);
        int screenNumber = 0;
        m_c = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_c))
            return false;
        const xcb_screen_t* screen = X11Application::screen(m_c, screenNumber);
        if (!screen)
            return false;
        m_root = screen->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_test_id);
        m_xtest = ext && ext->present;
        return true;
    }

    void fakeMotion(QPoint point)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(point.x()),
                            qint16(point.y()), 0);
    }

    // The server has handled everything sent so far.
    bool sync()
    {
        XcbReply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return bool(reply);
    }

    std::mutex m_mutex;
    QByteArray m_display;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    bool m_xtest = false;
};

} // namespace

std::unique_ptr<PointerControl> PointerControl::x11(const QByteArray& display)
{
    return std::make_unique<X11Pointer>(display);
}

std::unique_ptr<PointerControl> PointerControl::refusing()
{
    return std::make_unique<RefusingPointer>();
}

} // namespace tolvan
