#include "platform/X11WindowFocus.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace tolvan {
namespace {

// The first 32-bit value of a property, if it has one of `type`. A window
// gone meanwhile answers with an error, taken here so it never reaches Qt's
// queue.
std::optional<quint32> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), &error));
    std::free(error);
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

// Asks the window manager, as EWMH has it: a client message about `window`
// sent to the root.
bool askWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                      std::array<quint32, 3> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return !xcb_connection_has_error(c);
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
    // Source 2, a pager: the request comes from the user's side, so the
    // window manager's focus-stealing prevention lets it through. No time
    // stamp (CurrentTime) and no window of ours that is active now.
    return askWindowManager(c, root, xcb_window_t(window), activeAtom, {2, XCB_CURRENT_TIME, XCB_NONE});
}

bool X11WindowFocus::moveHere(quint64 window)
{
    xcb_connection_t* c = X11Application::connection();
    if (!c || window == 0 || window > 0xffffffffu)
        return false;
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t current = X11Application::atom(c, "_NET_CURRENT_DESKTOP");
    const xcb_atom_t desktop = X11Application::atom(c, "_NET_WM_DESKTOP");
    if (root == XCB_NONE || current == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return false;
    const std::optional<quint32> shown = cardinal(c, root, current, XCB_ATOM_CARDINAL);
    const std::optional<quint32> on = cardinal(c, xcb_window_t(window), desktop, XCB_ATOM_CARDINAL);
    constexpr quint32 allDesktops = 0xffffffffu;
    if (!shown || !on || *on == *shown || *on == allDesktops)
        return false;
    // A window manager answers an activation of a window on another
    // workspace by marking it, not by showing it: it is moved here first,
    // as a pager moves it (source 2).
    return askWindowManager(c, root, xcb_window_t(window), desktop, {*shown, 2, 0});
}

std::optional<bool> X11WindowFocus::held(quint64 window)
{
    xcb_connection_t* c = X11Application::connection();
    if (!c || window == 0 || window > 0xffffffffu)
        return std::nullopt;
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t check = X11Application::atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t wmState = X11Application::atom(c, "WM_STATE");
    if (root == XCB_NONE || check == XCB_ATOM_NONE || wmState == XCB_ATOM_NONE)
        return std::nullopt;
    // Without a window manager nothing sets WM_STATE.
    if (!cardinal(c, root, check, XCB_ATOM_WINDOW))
        return std::nullopt;
    // The window manager sets WM_STATE on each window it manages: normal
    // (1) while shown, iconic (3) while minimized or on another workspace,
    // withdrawn (0) or none once it let go of the window (or it was
    // destroyed).
    const std::optional<quint32> state = cardinal(c, xcb_window_t(window), wmState, wmState);
    constexpr quint32 normalState = 1;
    constexpr quint32 iconicState = 3;
    return state && (*state == normalState || *state == iconicState);
}

} // namespace tolvan
