#include "platform/X11Application.h"

#include "platform/XcbReply.h"

#include <QByteArray>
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

int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        return display.mid(dot + 1).toInt();
    return 0;
}

xcb_screen_t* screen(xcb_connection_t* c, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem > 0; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data : nullptr;
}

quint32 atom(xcb_connection_t* c, const char* name, bool onlyIfExists)
{
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

} // namespace tolvan::X11Application
