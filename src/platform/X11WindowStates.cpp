#include "platform/X11WindowStates.h"

#include "platform/XcbReply.h"

#include <QByteArray>
#include <QGuiApplication>

#include <array>

#include <xcb/xcb.h>

namespace tolvan {

WindowStates::~WindowStates() = default;

namespace {

class Refusing final : public WindowStates {
public:
    bool keepAboveOnAllDesktops(quint64) override { return false; }
};

xcb_connection_t* applicationConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return (c && !xcb_connection_has_error(c)) ? c : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::unique_ptr<WindowStates> WindowStates::refusing()
{
    return std::make_unique<Refusing>();
}

bool X11WindowStates::keepAboveOnAllDesktops(quint64 window)
{
    xcb_connection_t* c = applicationConnection();
    if (!c || window == 0)
        return false;
    const xcb_window_t id = xcb_window_t(window);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!attributes || !geometry)
        return false;
    const xcb_window_t root = geometry->root;

    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const std::array<xcb_atom_t, 4> wanted{atom(c, "_NET_WM_STATE_ABOVE"), atom(c, "_NET_WM_STATE_STICKY"),
                                           atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           atom(c, "_NET_WM_STATE_SKIP_PAGER")};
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
        send(state, {add, wanted[0], wanted[1], sourceApplication, 0});
        send(state, {add, wanted[2], wanted[3], sourceApplication, 0});
        send(desktop, {allDesktops, sourceApplication, 0, 0, 0});
    }
    xcb_flush(c);
    return true;
}

} // namespace tolvan
