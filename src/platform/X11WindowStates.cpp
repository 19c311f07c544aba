/*
 * Asks for an X window to stay above other windows, on every desktop, and out of the taskbar and
 * pager, over Qt's own XCB connection. Refusing is the alternative that declines every request. A
 * window not yet mapped gets the states written into its own properties. For a mapped window they
 * are requested from the window manager through client messages sent to the root window.
 */
#include "platform/X11WindowStates.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"


#include <array>

#include <xcb/xcb.h>

namespace tolvan {

WindowStates::~WindowStates() = default;

namespace {

class Refusing final : public WindowStates {
public:
    // Declines for any window, changing nothing.
    bool keepAboveOnAllDesktops(quint64) override { return false; }
};

} // namespace

std::unique_ptr<WindowStates> WindowStates::refusing()
{
    return std::make_unique<Refusing>();
}

bool X11WindowStates::keepAboveOnAllDesktops(quint64 window)
{
    xcb_connection_t* c = X11Application::connection();
    if (!c || window == 0)
        return false;
    const xcb_window_t id = xcb_window_t(window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    // A window that cannot be queried, for example one already destroyed, gets nothing sent.
    if (!attributes || !geometry)
        return false;
    // The root comes from the window's geometry, so the messages reach the root of the window's
    // own screen.
    const xcb_window_t root = geometry->root;

    const xcb_atom_t state = X11Application::atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = X11Application::atom(c, "_NET_WM_DESKTOP");
    const std::array<xcb_atom_t, 4> wanted{X11Application::atom(c, "_NET_WM_STATE_ABOVE"), X11Application::atom(c, "_NET_WM_STATE_STICKY"),
                                           X11Application::atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           X11Application::atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return false;
    const uint32_t allDesktops = 0xFFFFFFFF;

    if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
        // A withdrawn window carries its initial states as properties; Qt
        // adds its own to what it finds there when it maps the window.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, uint32_t(wanted.size()),
                            wanted.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    } else {
        // A managed window's states change only through the window manager.
        const auto send = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = id;
            event.type = type;
            for (size_t i = 0; i < data.size(); ++i)
                event.data.data32[i] = data[i];
            xcb_send_event(c, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        };
        constexpr uint32_t add = 1;
        constexpr uint32_t sourceApplication = 1;
        // A _NET_WM_STATE message carries at most two states, so the four states take two
        // messages. 1 means add, and the fourth word marks the source as a normal application.
        send(state, {add, wanted[0], wanted[1], sourceApplication, 0});
        send(state, {add, wanted[2], wanted[3], sourceApplication, 0});
        // Asks the window manager to move the window to desktop 0xFFFFFFFF, which means all
        // desktops.
        send(desktop, {allDesktops, sourceApplication, 0, 0, 0});
    }
    xcb_flush(c);
    // The result means the requests were sent, not that the window manager applied them.
    return true;
}

} // namespace tolvan
