#include "platform/X11Application.h"

#include "platform/XcbReply.h"

#include <QGuiApplication>

#include <cstring>

#include <xcb/xcb.h>

namespace tolvan::X11Application {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    return (c && !xcb_connection_has_error(c)) ? c : nullptr;
}

quint32 atom(xcb_connection_t* c, const char* name, bool onlyIfExists)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

} // namespace tolvan::X11Application
