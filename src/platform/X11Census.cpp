#include "platform/X11Census.h"

#include "platform/XcbReply.h"

#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace tolvan::X11Census {

namespace {

QString connectionError(int code)
{
    switch (code) {
    case XCB_CONN_ERROR: return QStringLiteral("connection failed");
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return QStringLiteral("extension not supported");
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return QStringLiteral("out of memory");
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return QStringLiteral("request too long");
    case XCB_CONN_CLOSED_PARSE_ERR: return QStringLiteral("cannot open display (bad display name)");
    case XCB_CONN_CLOSED_INVALID_SCREEN: return QStringLiteral("no such screen");
    default: return QStringLiteral("connection error %1").arg(code);
    }
}

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

} // namespace

std::expected<Counts, QString> take(const QByteArray& display)
{
    std::unique_ptr<xcb_connection_t, Disconnect> c(
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr));
    if (const int error = xcb_connection_has_error(c.get()); error != 0) {
        const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
        if (name.isEmpty())
            return std::unexpected(QStringLiteral("no display (DISPLAY is not set)"));
        return std::unexpected(QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(name), connectionError(error)));
    }
    Counts counts;
    std::vector<xcb_window_t> roots;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c.get())); it.rem > 0;
         xcb_screen_next(&it))
        roots.push_back(it.data->root);
    counts.displays = int(roots.size());
    for (xcb_window_t root : roots) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), root), nullptr));
        if (!tree)
            return std::unexpected(QStringLiteral("the window tree could not be read"));
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int n = xcb_query_tree_children_length(tree.get());
        // All questions first, then the answers: one round trip in all.
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        cookies.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            cookies.push_back(xcb_get_window_attributes(c.get(), children[i]));
        for (const xcb_get_window_attributes_cookie_t& cookie : cookies) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c.get(), cookie, nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                ++counts.windows;
        }
    }
    return counts;
}

} // namespace tolvan::X11Census
