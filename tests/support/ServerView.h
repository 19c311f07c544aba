#pragma once

// What the X server has of a window, asked on a connection of its own as
// any other client would ask: mapped or not, properties, place on the root
// and input or bounding shape.
#include "support/XTestClient.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <array>

#include <xcb/composite.h>
#include <xcb/shape.h>

namespace tolvan::test {

class ServerView : public XTestClient {
public:
    bool viewable(quint64 id)
    {
        auto* a = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, xcb_window_t(id)), nullptr);
        const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return v;
    }
    xcb_atom_t atom(const char* name)
    {
        auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // The 32-bit values of a property, the first 64 of them.
    QList<quint32> property(quint64 id, const char* name)
    {
        auto* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, xcb_window_t(id), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        QList<quint32> values;
        if (r && r->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                values.append(v[i]);
        }
        std::free(r);
        return values;
    }
    // The window's title as the window manager reads it (_NET_WM_NAME,
    // UTF-8); empty when it has none.
    QString title(quint64 id)
    {
        auto* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, xcb_window_t(id), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256),
            nullptr);
        QString text;
        if (r && r->format == 8)
            text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r)),
                                     xcb_get_property_value_length(r));
        std::free(r);
        return text;
    }
    // Whether the keyboard (the X input focus) is on one of `windows` or on
    // a window inside one of them.
    bool keyboardIn(const QList<quint64>& windows)
    {
        auto* focus = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_NONE);
        std::free(focus);
        while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root()) {
            if (windows.contains(window))
                return true;
            auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
            window = tree ? tree->parent : xcb_window_t(XCB_NONE);
            std::free(tree);
        }
        return false;
    }
    // The title of the window the window manager made the active one.
    QString activeTitle()
    {
        const quint32 active = property(root(), "_NET_ACTIVE_WINDOW").value(0);
        return active == 0 ? QString() : title(active);
    }
    // Where the window is on the root.
    QRect geometry(quint64 id)
    {
        auto* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, xcb_window_t(id)), nullptr);
        auto* t = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, xcb_window_t(id), root(), 0, 0),
                                                  nullptr);
        QRect r;
        if (g && t)
            r = QRect(t->dst_x, t->dst_y, g->width, g->height);
        std::free(g);
        std::free(t);
        return r;
    }
    // Asks the window manager about the window `id` as a pager or a taskbar
    // asks it: a client message of that type sent to the root window.
    void askManager(quint64 id, const char* type, std::array<quint32, 5> data)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(id);
        event.type = atom(type);
        for (size_t i = 0; i < data.size(); ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(m_c, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
    }
    // Whether the window draws into a picture of its own that the server
    // keeps (Composite redirection, by any client): only such a window has
    // a picture to name. A window inside a redirected one draws into its
    // parent's picture and is not redirected itself: ask the root's child.
    bool redirected(quint64 id)
    {
        if (!m_compositeAsked) {
            m_compositeAsked = true;
            // The extension answers a client only once it said its version.
            std::free(xcb_composite_query_version_reply(
                m_c, xcb_composite_query_version(m_c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
                nullptr));
        }
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        if (xcb_generic_error_t* error =
                xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, xcb_window_t(id), pixmap))) {
            std::free(error);
            return false;
        }
        xcb_free_pixmap(m_c, pixmap);
        xcb_flush(m_c);
        return true;
    }
    // The root's child that holds `id`: the window itself, or the frame a
    // window manager put around it; 0 when it is gone.
    quint64 topLevelOf(quint64 id)
    {
        xcb_window_t window = xcb_window_t(id);
        for (;;) {
            auto* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
            if (!tree)
                return 0;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root() || parent == XCB_NONE)
                return window;
            window = parent;
        }
    }
    // The root's child shown at `at` (a frame or a window of its own); 0
    // for the bare root.
    quint64 topLevelAt(QPoint at)
    {
        auto* r = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, root(), root(), int16_t(at.x()), int16_t(at.y())), nullptr);
        const quint64 child = r ? r->child : 0;
        std::free(r);
        return child;
    }
    QRegion shape(quint64 id, xcb_shape_kind_t kind)
    {
        auto* reply =
            xcb_shape_get_rectangles_reply(m_c, xcb_shape_get_rectangles(m_c, xcb_window_t(id), kind), nullptr);
        QRegion region;
        if (reply) {
            const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        std::free(reply);
        return region;
    }

private:
    bool m_compositeAsked = false;
};

} // namespace tolvan::test
