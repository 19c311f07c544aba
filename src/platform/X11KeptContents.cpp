#include "platform/X11KeptContents.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace tolvan {

void X11KeptContents::reset(xcb_connection_t* c, quint32 root, int screenNumber)
{
    m_c = c;
    m_root = root;
    m_kept.clear();
    m_composite = false;
    m_shape = false;
    m_managerSelection = 0;
    if (!c)
        return;
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id); ext && ext->present)
        m_shape = true;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    m_managerSelection = X11Application::atom(c, selection.constData());
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id); ext && ext->present) {
        // The extension answers a client only once it has said which version
        // it speaks; redirection came with 0.1.
        XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
            c, xcb_composite_query_version(c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr));
        m_composite = version && (version->major_version > 0 || version->minor_version >= 1);
    }
}

std::optional<std::vector<X11KeptContents::TopWindow>> X11KeptContents::topWindows(bool& compositing)
{
    compositing = false;
    if (!m_c)
        return std::nullopt;
    // Asked together: one wait for the display.
    const xcb_query_tree_cookie_t treeAsked = xcb_query_tree(m_c, m_root);
    std::optional<xcb_get_selection_owner_cookie_t> ownerAsked;
    if (m_managerSelection)
        ownerAsked = xcb_get_selection_owner(m_c, m_managerSelection);
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, treeAsked, nullptr));
    if (ownerAsked) {
        XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(m_c, *ownerAsked, nullptr));
        compositing = owner && owner->owner != XCB_NONE;
    }
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_shape_query_extents_cookie_t> shapes;
    attributes.reserve(std::size_t(count));
    geometries.reserve(std::size_t(count));
    shapes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(m_c, children[i]));
        geometries.push_back(xcb_get_geometry(m_c, children[i]));
        if (m_shape)
            shapes.push_back(xcb_shape_query_extents(m_c, children[i]));
    }
    std::vector<TopWindow> windows;
    windows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // Every reply is read: xcb keeps the ones nobody reads.
        xcb_generic_error_t* attributesError = nullptr;
        xcb_generic_error_t* geometryError = nullptr;
        XcbReply<xcb_get_window_attributes_reply_t> window(
            xcb_get_window_attributes_reply(m_c, attributes[std::size_t(i)], &attributesError));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, geometries[std::size_t(i)], &geometryError));
        const XcbReply<xcb_generic_error_t> attributesFailed(attributesError);
        const XcbReply<xcb_generic_error_t> geometryFailed(geometryError);
        // Without the answer, or without the extension, a window is taken
        // for shaped: it hides nothing for sure.
        bool shaped = true;
        if (m_shape) {
            xcb_generic_error_t* shapeError = nullptr;
            XcbReply<xcb_shape_query_extents_reply_t> extents(
                xcb_shape_query_extents_reply(m_c, shapes[std::size_t(i)], &shapeError));
            const XcbReply<xcb_generic_error_t> shapeFailed(shapeError);
            shaped = !extents || extents->bounding_shaped || extents->clip_shaped;
        }
        TopWindow top;
        top.id = children[i];
        // A window that went while it was asked about shows nothing.
        if (window && geometry) {
            const int border = geometry->border_width;
            top.outer = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            top.shows = window->map_state == XCB_MAP_STATE_VIEWABLE && window->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
            top.covers = top.shows && !shaped;
        }
        windows.push_back(top);
    }
    if (xcb_connection_has_error(m_c))
        return std::nullopt;
    return windows;
}

std::vector<QRegion> X11KeptContents::shownParts(const std::vector<TopWindow>& windows, const QRect& rect,
                                                 const QSet<quint64>& away)
{
    std::vector<QRegion> parts(windows.size());
    QRegion hidden; // by the windows above, from the top down
    for (std::size_t i = windows.size(); i-- > 0;) {
        const TopWindow& window = windows[i];
        if (!window.shows || away.contains(window.id))
            continue;
        const QRect inside = window.outer & rect;
        if (inside.isEmpty())
            continue;
        parts[i] = QRegion(inside) - hidden;
        if (window.covers)
            hidden += inside;
    }
    return parts;
}

void X11KeptContents::forgetGone(const std::vector<TopWindow>& windows)
{
    QSet<quint32> present;
    for (const TopWindow& window : windows)
        present.insert(window.id);
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (present.contains(*it)) {
            ++it;
            continue;
        }
        // Destroyed (its redirection went with it), or taken into another
        // window: no longer one of the windows the screen is made of.
        letGo(*it);
        it = m_kept.erase(it);
    }
}

void X11KeptContents::letGo(quint32 window)
{
    // The window may be gone already: its error is let go with the reply.
    const xcb_void_cookie_t undone =
        xcb_composite_unredirect_window_checked(m_c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_discard_reply(m_c, undone.sequence);
}

bool X11KeptContents::showsAtOnce(const QRect& rect, const QSet<quint64>& going)
{
    // A window in a window manager's frame goes with it.
    const QSet<quint64> leftOut = going + topLevelsOf(going);
    bool compositing = false;
    const std::optional<std::vector<TopWindow>> windows = topWindows(compositing);
    if (!windows || compositing)
        return false;
    forgetGone(*windows);
    std::ptrdiff_t topmostLeftOut = -1;
    for (std::size_t i = 0; i < windows->size(); ++i)
        if (leftOut.contains((*windows)[i].id))
            topmostLeftOut = std::ptrdiff_t(i);
    const std::vector<QRegion> shown = shownParts(*windows, rect, leftOut);
    for (std::size_t i = 0; i < windows->size(); ++i) {
        // Hidden there by others that stay: nothing of it is exposed.
        if (shown[i].isEmpty())
            continue;
        // Above all that goes: nothing of it is exposed either.
        if (topmostLeftOut >= 0 && std::ptrdiff_t(i) > topmostLeftOut)
            continue;
        if (!m_kept.contains((*windows)[i].id))
            return false;
    }
    return true;
}

void X11KeptContents::keepBelow(const QRect& rect, const QSet<quint64>& program)
{
    if (!m_composite || rect.isEmpty())
        return;
    // A frame around one of the program's windows holds its pixels: never
    // kept, and covering what it lies over.
    const QSet<quint64> own = program + topLevelsOf(program);
    bool compositing = false;
    const std::optional<std::vector<TopWindow>> windows = topWindows(compositing);
    // A compositing manager keeps every window itself, and repaints the
    // screen from them when it gets to it: nothing to gain.
    if (!windows || compositing)
        return;
    forgetGone(*windows);
    QList<QRect> covering;
    for (const TopWindow& window : *windows)
        if (window.shows && own.contains(window.id))
            covering.append(window.outer);
    // The program's windows go at a freeze: they hide nothing.
    const std::vector<QRegion> shown = shownParts(*windows, rect, own);
    std::vector<std::pair<quint32, xcb_void_cookie_t>> asked;
    for (std::size_t i = 0; i < windows->size(); ++i) {
        const TopWindow& window = (*windows)[i];
        if (shown[i].isEmpty() || m_kept.contains(window.id))
            continue;
        if (std::any_of(covering.cbegin(), covering.cend(), [&](const QRect& c) { return c.intersects(window.outer); }))
            continue;
        asked.emplace_back(window.id,
                           xcb_composite_redirect_window_checked(m_c, window.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    }
    for (const auto& [window, cookie] : asked) {
        // Refused when the window went meanwhile.
        if (XcbReply<xcb_generic_error_t> error(xcb_request_check(m_c, cookie)); !error)
            m_kept.insert(window);
    }
}

QSet<quint64> X11KeptContents::topLevelsOf(const QSet<quint64>& windows)
{
    QSet<quint64> tops;
    if (!m_c)
        return tops;
    std::vector<quint32> asking(windows.cbegin(), windows.cend());
    // A window manager's frame may sit in another of its windows: up the
    // tree a level at a time, all windows of a level asked at once.
    for (int level = 0; level < 8 && !asking.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> asked;
        asked.reserve(asking.size());
        for (quint32 window : asking)
            asked.push_back(xcb_query_tree(m_c, window));
        std::vector<quint32> parents;
        for (std::size_t i = 0; i < asking.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, asked[i], &error));
            std::free(error);
            if (!tree)
                continue; // gone
            if (tree->parent == m_root || tree->parent == XCB_NONE)
                tops.insert(asking[i]);
            else
                parents.push_back(tree->parent);
        }
        asking = std::move(parents);
    }
    return tops;
}

bool X11KeptContents::noneViewable(const QSet<quint64>& windows)
{
    if (!m_c)
        return false;
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    asked.reserve(std::size_t(windows.size()));
    for (quint64 window : windows)
        asked.push_back(xcb_get_window_attributes(m_c, xcb_window_t(window)));
    bool none = true;
    for (const xcb_get_window_attributes_cookie_t& cookie : asked) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(m_c, cookie, &error));
        std::free(error);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            none = false;
    }
    return none && !xcb_connection_has_error(m_c);
}

void X11KeptContents::keepOnlyBelow(const QList<QRect>& rects)
{
    if (m_kept.isEmpty())
        return;
    bool compositing = false;
    const std::optional<std::vector<TopWindow>> windows = topWindows(compositing);
    if (!windows)
        return;
    forgetGone(*windows);
    for (const TopWindow& window : *windows) {
        if (!m_kept.contains(window.id))
            continue;
        if (std::any_of(rects.cbegin(), rects.cend(), [&](const QRect& r) { return r.intersects(window.outer); }))
            continue;
        letGo(window.id);
        m_kept.remove(window.id);
    }
    xcb_flush(m_c);
}

} // namespace tolvan
