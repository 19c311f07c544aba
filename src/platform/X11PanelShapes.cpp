/*
 * Sets a window's input or bounding shape through the SHAPE extension and tells whether a
 * compositing manager runs, by whether the _NET_WM_CM_S<screen> selection has an owner. Until
 * watchCompositing succeeds, compositing() asks the server on every call; afterwards a Watch
 * filter installed on the application caches the owner state from XFixes selection events and
 * calls the registered listeners once per change, on a later turn of the event loop. All requests
 * go over the connection X11Application hands out.
 */
#include "platform/X11PanelShapes.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace tolvan {
namespace {

bool hasShape(xcb_connection_t* c)
{
    // xcb caches the extension query per connection, so only the first call may wait for the
    // server.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
    return ext && ext->present;
}

// The selection a compositing manager owns while it runs.
xcb_atom_t managerSelection(xcb_connection_t* c)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11Application::screenNumber());
    return X11Application::atom(c, name.constData());
}

bool setShape(quint64 window, xcb_shape_kind_t kind, const QRegion& region)
{
    xcb_connection_t* c = X11Application::connection();
    if (!c || window == 0 || !hasShape(c))
        return false;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(size_t(region.rectCount()));
    // An empty region sends no rectangles and so sets an empty shape.
    for (const QRect& r : region)
        rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    // SET replaces the whole shape of this kind, at offset 0,0 from the window's origin, so each
    // call stands on its own.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, xcb_window_t(window), 0, 0,
                         uint32_t(rects.size()), rects.data());
    // Sent now rather than whenever the connection is next flushed.
    xcb_flush(c);
    return true;
}

bool owned(xcb_connection_t* c, xcb_atom_t selection)
{
    // A round trip; a failed request (no reply) counts as no owner.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

// Keeps the answer to compositing() current from the server's own word that
// the manager's selection changed hands (a compositor started, stopped or
// died), so that shaping a panel on every frame of its animation asks the
// server nothing.
class X11PanelShapes::Watch final : public QAbstractNativeEventFilter {
public:
    xcb_atom_t selection = XCB_ATOM_NONE;
    quint8 notifyType = 0;
    bool compositing = false;
    std::vector<std::function<void()>> listeners;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by other clients; masking it lets such copies match too.
        if ((event->response_type & 0x7f) != notifyType)
            return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != selection)
            return false;
        const bool now = notify->owner != XCB_WINDOW_NONE;
        // Only a change between no owner and some owner is passed on; one compositor replacing
        // another leaves the answer as it is and wakes no listener.
        if (now == compositing)
            return false;
        compositing = now;
        // After the event's own handling: the listeners reshape windows.
        QTimer::singleShot(0, QCoreApplication::instance(), [this] {
            for (const std::function<void()>& changed : listeners)
                changed();
        });
        return false;
    }
};

X11PanelShapes::X11PanelShapes() = default;

X11PanelShapes::~X11PanelShapes()
{
    // Skipped when the application is already gone.
    if (m_watch && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_watch.get());
}

bool X11PanelShapes::setInputRegion(quint64 window, const QRegion& region)
{
    return setShape(window, XCB_SHAPE_SK_INPUT, region);
}

bool X11PanelShapes::setVisibleRegion(quint64 window, const QRegion& region)
{
    return setShape(window, XCB_SHAPE_SK_BOUNDING, region);
}

bool X11PanelShapes::compositing()
{
    // Once watched, the cached answer; no request reaches the server.
    if (m_watch)
        return m_watch->compositing;
    xcb_connection_t* c = X11Application::connection();
    if (!c)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11Application::screenNumber());
    const xcb_atom_t manager = X11Application::atom(c, name.constData(), true);
    // Unwatched, each call costs a selection-owner round trip.
    return manager != XCB_ATOM_NONE && owned(c, manager);
}

bool X11PanelShapes::watchCompositing(std::function<void()> changed)
{
    // Later watchers only add a listener; the filter and event selection are set up once.
    if (m_watch) {
        m_watch->listeners.push_back(std::move(changed));
        return true;
    }
    xcb_connection_t* c = X11Application::connection();
    QCoreApplication* app = QCoreApplication::instance();
    if (!c || !app)
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!ext || !ext->present)
        return false;
    // XFixes requires the client to announce its version before other requests; 1.0 is asked for.
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    xcb_screen_t* screen = X11Application::screen(c, X11Application::screenNumber());
    const xcb_atom_t selection = managerSelection(c);
    if (!version || !screen || selection == XCB_ATOM_NONE)
        return false;
    auto watch = std::make_unique<Watch>();
    watch->selection = selection;
    // Extension events are numbered from the extension's first_event, so the notify type is that
    // base plus the XFixes offset.
    watch->notifyType = quint8(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    watch->listeners.push_back(std::move(changed));
    // Selected before the owner is read: a change in between still comes.
    xcb_xfixes_select_selection_input(c, screen->root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    watch->compositing = owned(c, selection);
    app->installNativeEventFilter(watch.get());
    // Stored last, so any failure above leaves m_watch empty and a later call tries again.
    m_watch = std::move(watch);
    return true;
}

} // namespace tolvan
