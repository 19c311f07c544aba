#include "platform/X11WindowFocus.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <cstring>

#include <xcb/xcb.h>

namespace tolvan {
namespace {

// The first 32-bit value of a property, if it has one of `type`.
std::optional<quint32> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

// EWMH keeps the active window on the root of Qt's screen.
xcb_window_t rootOf(xcb_connection_t* c)
{
    const xcb_screen_t* screen = X11Application::screen(c, X11Application::screenNumber());
    return screen ? screen->root : xcb_window_t(XCB_NONE);
}

} // namespace

std::optional<WindowFocus::Window> X11WindowFocus::active()
{
    xcb_connection_t* c = X11Application::connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t activeAtom = X11Application::atom(c, "_NET_ACTIVE_WINDOW");
    if (root == XCB_NONE || activeAtom == XCB_ATOM_NONE)
        return std::nullopt;
    const std::optional<quint32> id = cardinal(c, root, activeAtom, XCB_ATOM_WINDOW);
    if (!id || *id == XCB_NONE)
        return std::nullopt;
    Window window{*id, std::nullopt};
    if (const xcb_atom_t pidAtom = X11Application::atom(c, "_NET_WM_PID"); pidAtom != XCB_ATOM_NONE)
        if (const std::optional<quint32> pid = cardinal(c, *id, pidAtom, XCB_ATOM_CARDINAL); pid && *pid > 0)
            window.pid = qint64(*pid);
    return window;
}

bool X11WindowFocus::activate(quint64 window)
{
    xcb_connection_t* c = X11Application::connection();
    if (!c || window == 0 || window > 0xffffffffu)
        return false;
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t activeAtom = X11Application::atom(c, "_NET_ACTIVE_WINDOW");
    if (root == XCB_NONE || activeAtom == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = activeAtom;
    // Source 2, a pager: the request comes from the user's side, so the
    // window manager's focus-stealing prevention lets it through. No time
    // stamp (CurrentTime) and no window of ours that is active now.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_NONE;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return !xcb_connection_has_error(c);
}

} // namespace tolvan
