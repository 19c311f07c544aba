#include "platform/X11PanelShapes.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <QByteArray>

#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace tolvan {
namespace {

bool hasShape(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
    return ext && ext->present;
}

} // namespace

bool X11PanelShapes::setInputRegion(quint64 window, const QRegion& region)
{
    xcb_connection_t* c = X11Application::connection();
    if (!c || window == 0 || !hasShape(c))
        return false;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(size_t(region.rectCount()));
    for (const QRect& r : region)
        rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window), 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
    return true;
}

bool X11PanelShapes::compositing()
{
    xcb_connection_t* c = X11Application::connection();
    if (!c)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11Application::screenNumber());
    const xcb_atom_t manager = X11Application::atom(c, name.constData(), true);
    if (manager == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace tolvan
