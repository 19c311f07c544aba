/*
 * Lists the windows shown on an X display, front to back, and describes the active one, over an
 * XCB connection of its own. connect() opens that connection and interns every atom in one batch,
 * both held in Connection, and reopens it after it broke. onScreen() reads the stacking order,
 * either from the window manager's list or by walking the window tree, reverses it and hands it to
 * describe(). describe() sends a dozen requests per window before reading any reply, then turns
 * the replies into bounds, title bar, pid, opacity, type, class, title and state flags, and
 * decides whether each window is visible on the current desktop.
 */
#include "platform/X11WindowList.h"

#include "platform/X11Application.h"

#include <QStringDecoder>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tolvan {
namespace {

// Deleter for XCB replies, which the reply functions allocate with malloc and the caller must
// release with free.
template <typename T>
struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freed<T>>;

// Properties are read up to these sizes, in 32-bit units.
constexpr uint32_t maxListLength = 65536;
constexpr uint32_t maxTextLength = 4096; // 16 KiB of title
// At most 32 atoms are read from _NET_WM_STATE and _NET_WM_WINDOW_TYPE; any further ones are
// ignored.
constexpr uint32_t maxTypeCount = 32;
// The _NET_WM_DESKTOP value for a window shown on every desktop.
constexpr uint32_t allDesktops = 0xFFFFFFFF;

// Indices into Connection::atoms and atomNames, which must stay in the same order; the entries
// from typeNormal on must also match the order of WindowList::Window::Type.
enum Atom : int {
    clientListStacking,
    activeWindow,
    currentDesktop,
    wmDesktop,
    wmState,
    wmStateHidden,
    wmStateAbove,
    wmStateBelow,
    wmStateFullscreen,
    frameExtents,
    wmPid,
    windowOpacity,
    windowType,
    netWmName,
    utf8String,
    icccmWmState,
    // The window types: the first five are the ordinary application layer.
    typeNormal,
    typeDialog,
    typeUtility,
    typeToolbar,
    typeDesktop,
    typeDock,
    typeMenu,
    typeSplash,
    typeDropdownMenu,
    typePopupMenu,
    typeTooltip,
    typeNotification,
    typeCombo,
    typeDnd,
    atomCount
};

// Sized by atomCount, so an extra name fails to compile; a new enumerator needs its name added
// here, or connect() would pass a null entry to strlen.
constexpr const char* atomNames[atomCount] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_ACTIVE_WINDOW",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_OPACITY",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};

// Checks two points of the mapping: desktop is the fifth type (offset 4) and dnd the fourteenth
// (offset 13).
static_assert(int(WindowList::Window::Type::dnd) == typeDnd - typeNormal
                  && int(WindowList::Window::Type::desktop) == typeDesktop - typeNormal,
              "the window types follow their atoms' order");

// A property's value as 32-bit items, when it has the type and format.
std::vector<uint32_t> cardinals(const xcb_get_property_reply_t* reply, xcb_atom_t type)
{
    // An empty vector stands alike for a missing property, a wrong type and a wrong format, so
    // callers only test the size.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    // The value length is in bytes, so a property of four CARDINALs gives 16 / 4 = 4 items.
    const int length = xcb_get_property_value_length(reply) / 4;
    std::vector<uint32_t> values(std::max(length, 0));
    if (length > 0)
        std::memcpy(values.data(), xcb_get_property_value(reply), values.size() * 4);
    return values;
}

// The raw bytes of an 8-bit property of any type; empty when there is no reply or the format is
// not 8.
QByteArray bytesOf(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                      xcb_get_property_value_length(reply));
}

// Window text as X clients write it: UTF8_STRING is UTF-8, STRING is
// Latin-1; anything else (COMPOUND_TEXT …) is taken as UTF-8 when it is
// valid UTF-8 and as Latin-1 otherwise. Broken UTF-8 never fails, it only
// gains replacement characters.
QString decoded(const QByteArray& bytes, xcb_atom_t type, xcb_atom_t utf8)
{
    if (type == utf8)
        return QString::fromUtf8(bytes);
    if (type == XCB_ATOM_STRING)
        return QString::fromLatin1(bytes);
    // The decoder records invalid sequences instead of stopping. For example, the Latin-1 bytes E9
    // 74 E9 are not valid UTF-8, so they fall back to Latin-1 and read as "été".
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

// Owns the XCB connection, the root of its screen and the interned atoms, indexed by Atom. It is
// replaced as a whole when the connection breaks, and the destructor disconnects.
struct X11WindowList::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t atoms[atomCount] = {};

    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }

    // Blocks until the reply arrives. A failed request yields a null reply, which every caller
    // tests.
    Reply<xcb_get_property_reply_t> property(xcb_get_property_cookie_t cookie)
    {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
    }

    // Sends GetProperty from offset 0 for up to `length` 32-bit units, without deleting it and
    // without waiting. Pairing it later with property() lets many requests share one round trip.
    xcb_get_property_cookie_t ask(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t length)
    {
        return xcb_get_property(c, 0, window, property, type, 0, length);
    }

    // The client windows in stacking order, bottom first; none when the
    // server gives no list.
    std::optional<std::vector<xcb_window_t>> stacking(Source source);
    std::optional<std::vector<xcb_window_t>> treeClients();

    // onScreen is true for a viewable window that is not hidden and is on the current desktop or
    // on all of them.
    struct Described {
        WindowList::Window window;
        bool onScreen = false;
    };
    std::vector<Described> describe(const std::vector<xcb_window_t>& ids, std::optional<uint32_t> desktop);
};

std::optional<std::vector<xcb_window_t>> X11WindowList::Connection::stacking(Source source)
{
    if (source == Source::windowManager) {
        // Up to 65536 windows are read; a longer list is cut short.
        auto reply = property(ask(root, atoms[clientListStacking], XCB_ATOM_WINDOW, maxListLength));
        // An empty but well-typed list from the window manager is returned as empty. Only a
        // missing list, or one of another type or format, falls back to the tree.
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
            std::vector<uint32_t> ids = cardinals(reply.get(), XCB_ATOM_WINDOW);
            return std::vector<xcb_window_t>(ids.begin(), ids.end());
        }
    }
    return treeClients();
}

// The clients inside the root window's children, bottom first: the first
// window carrying WM_STATE in each child's subtree (the child itself when it
// has it), or, where no window manager marked any, the child itself unless it
// is override-redirect (a menu or tooltip). The tree is read one level at a
// time, each level's requests sent together.
std::optional<std::vector<xcb_window_t>> X11WindowList::Connection::treeClients()
{
    auto tree = Reply<xcb_query_tree_reply_t>(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    // No reply for the root means the connection broke, so the caller gets none rather than an
    // empty list.
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_window_t> tops(children, children + count);
    // found[i] holds the client found under tops[i], or none so far. Being indexed like tops keeps
    // the result in stacking order.
    std::vector<xcb_window_t> found(tops.size(), XCB_WINDOW_NONE);

    // (top-level index, window to look at)
    std::vector<std::pair<size_t, xcb_window_t>> level;
    for (size_t i = 0; i < tops.size(); ++i)
        level.emplace_back(i, tops[i]);
    // Depth 0 is the root's children and each later depth one level further down. A client deeper
    // than that is not found, and its top-level window falls to the attribute test below.
    constexpr int maxDepth = 4;
    for (int depth = 0; depth < maxDepth && !level.empty(); ++depth) {
        std::vector<xcb_get_property_cookie_t> states;
        states.reserve(level.size());
        for (const auto& [top, window] : level)
            states.push_back(ask(window, atoms[icccmWmState], XCB_GET_PROPERTY_TYPE_ANY, 0));
        std::vector<std::pair<size_t, xcb_window_t>> deeper;
        std::vector<xcb_query_tree_cookie_t> subtrees;
        for (size_t i = 0; i < level.size(); ++i) {
            // The reply is taken before the skip below, so every sent request is collected and
            // freed, never left pending.
            auto state = property(states[i]);
            const auto [top, window] = level[i];
            // Each level lists a window's children topmost first, so once one window under a
            // top-level is found, the ones after it at that level are passed over. If a frame's
            // two children both carry WM_STATE, the upper one wins.
            if (found[top] != XCB_WINDOW_NONE)
                continue;
            if (state && state->type != XCB_ATOM_NONE)
                found[top] = window;
            else
                deeper.emplace_back(top, window);
        }
        subtrees.reserve(deeper.size());
        for (const auto& [top, window] : deeper)
            subtrees.push_back(xcb_query_tree(c, window));
        level.clear();
        for (size_t i = 0; i < deeper.size(); ++i) {
            auto sub = Reply<xcb_query_tree_reply_t>(xcb_query_tree_reply(c, subtrees[i], nullptr));
            // The reply is read even for a top-level already found, again so that no request is
            // left outstanding.
            if (!sub || found[deeper[i].first] != XCB_WINDOW_NONE)
                continue;
            const xcb_window_t* inner = xcb_query_tree_children(sub.get());
            const int innerCount = xcb_query_tree_children_length(sub.get());
            // Topmost child first: it is the one the user sees.
            for (int k = innerCount - 1; k >= 0; --k)
                level.emplace_back(deeper[i].first, inner[k]);
        }
    }

    // Without a window manager nothing carries WM_STATE: the top-level
    // windows are the clients.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    // Attributes are only asked for top-level windows without a client. `next` walks those replies
    // in the same order below.
    for (size_t i = 0; i < tops.size(); ++i)
        if (found[i] == XCB_WINDOW_NONE)
            attributes.push_back(xcb_get_window_attributes(c, tops[i]));
    size_t next = 0;
    std::vector<xcb_window_t> clients;
    for (size_t i = 0; i < tops.size(); ++i) {
        if (found[i] != XCB_WINDOW_NONE) {
            clients.push_back(found[i]);
            continue;
        }
        auto attrs = Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c, attributes[next++], nullptr));
        // Input-only and override-redirect windows are left out. So is a window whose attribute
        // request failed, such as one destroyed meanwhile.
        if (attrs && !attrs->override_redirect && attrs->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            clients.push_back(tops[i]);
    }
    return clients;
}

std::vector<X11WindowList::Connection::Described>
X11WindowList::Connection::describe(const std::vector<xcb_window_t>& ids, std::optional<uint32_t> desktop)
{
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t state, desktop, extents, pid, opacity, type, wmClass, netName, name;
    };
    // Every request of every window first, then the replies: one round trip
    // for the lot.
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    // All requests for all windows are sent before any reply is read.
    for (const xcb_window_t id : ids) {
        cookies.push_back({
            xcb_get_window_attributes(c, id),
            xcb_get_geometry(c, id),
            xcb_translate_coordinates(c, id, root, 0, 0),
            ask(id, atoms[wmState], XCB_ATOM_ATOM, maxTypeCount),
            ask(id, atoms[wmDesktop], XCB_ATOM_CARDINAL, 1),
            ask(id, atoms[frameExtents], XCB_ATOM_CARDINAL, 4),
            ask(id, atoms[wmPid], XCB_ATOM_CARDINAL, 1),
            ask(id, atoms[windowOpacity], XCB_ATOM_CARDINAL, 1),
            ask(id, atoms[windowType], XCB_ATOM_ATOM, maxTypeCount),
            ask(id, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 256),
            ask(id, atoms[netWmName], atoms[utf8String], maxTextLength),
            ask(id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, maxTextLength),
        });
    }

    std::vector<Described> result;
    result.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const Cookies& k = cookies[i];
        Described d;
        WindowList::Window& w = d.window;
        w.id = ids[i];

        // A window that is gone answers every request with an error, which
        // the reply functions hand back as a null reply; it is skipped by
        // whoever asked, never fatal.
        auto attributes = Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        auto geometry = Reply<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c, k.geometry, nullptr));
        auto origin =
            Reply<xcb_translate_coordinates_reply_t>(xcb_translate_coordinates_reply(c, k.origin, nullptr));
        auto state = property(k.state);
        auto onDesktop = property(k.desktop);
        auto extents = property(k.extents);
        auto pid = property(k.pid);
        auto opacity = property(k.opacity);
        auto type = property(k.type);
        auto wmClass = property(k.wmClass);
        auto netName = property(k.netName);
        auto name = property(k.name);

        if (geometry && origin && geometry->width > 0 && geometry->height > 0) {
            // The origin comes from translating (0, 0) into root coordinates, because the
            // geometry's x and y are relative to the parent, which is often a frame.
            QRect rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            const std::vector<uint32_t> frame = cardinals(extents.get(), XCB_ATOM_CARDINAL);
            // For example, a window at (100, 50) of 800x600 with extents 2, 2, 30, 2 becomes (98,
            // 20) of 804x632, with a 30-pixel title bar across its top.
            if (frame.size() == 4) // left, right, top, bottom
                rect.adjust(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
            w.bounds = rect;
            // A title bar is set only when the top extent is positive and no taller than the
            // framed rectangle.
            if (frame.size() == 4 && frame[2] > 0 && frame[2] <= uint32_t(rect.height()))
                w.titleBar = QRect(rect.x(), rect.y(), rect.width(), int(frame[2]));
        }

        // Pids of 0, and values that do not fit in qint32, are dropped.
        if (const std::vector<uint32_t> v = cardinals(pid.get(), XCB_ATOM_CARDINAL); v.size() == 1 && v[0] > 0
            && v[0] <= 0x7FFFFFFF)
            w.pid = qint32(v[0]);
        // The full 32-bit range maps onto 0.0 to 1.0; 0x80000000 gives about 0.5.
        if (const std::vector<uint32_t> v = cardinals(opacity.get(), XCB_ATOM_CARDINAL); v.size() == 1)
            w.opacity = double(v[0]) / double(0xFFFFFFFFu);

        // The first type this list knows decides; a window without a known
        // type is an ordinary one.
        for (const uint32_t t : cardinals(type.get(), XCB_ATOM_ATOM)) {
            const xcb_atom_t* begin = atoms + typeNormal;
            const xcb_atom_t* end = atoms + atomCount;
            const xcb_atom_t* known = std::find(begin, end, t);
            if (known != end) {
                // normalLayer holds for the types listed before typeDesktop, that is normal,
                // dialog, utility and toolbar.
                w.normalLayer = known - begin < typeDesktop - typeNormal;
                // The Type enumerators follow the atoms' order.
                w.type = WindowList::Window::Type(known - begin);
                break;
            }
        }

        if (wmClass) {
            // WM_CLASS holds instance and class, each ending in NUL. For example, "xterm\0XTerm\0"
            // splits into "xterm", "XTerm" and an empty tail. The property's single type decides
            // the decoding of both parts.
            const QByteArray bytes = bytesOf(wmClass.get());
            const QList<QByteArray> parts = bytes.split('\0');
            if (!parts.isEmpty())
                w.instance = decoded(parts.at(0), wmClass->type, atoms[utf8String]);
            if (parts.size() > 1)
                w.windowClass = decoded(parts.at(1), wmClass->type, atoms[utf8String]);
        }
        // _NET_WM_NAME is asked for as UTF8_STRING. A reply of another type carries no usable
        // value and is ignored, and an empty title falls back to WM_NAME.
        if (netName && netName->type == atoms[utf8String])
            w.title = decoded(bytesOf(netName.get()), atoms[utf8String], atoms[utf8String]);
        if (w.title.isEmpty() && name)
            w.title = decoded(bytesOf(name.get()), name->type, atoms[utf8String]);

        bool hidden = false;
        for (const uint32_t s : cardinals(state.get(), XCB_ATOM_ATOM)) {
            hidden = hidden || s == atoms[wmStateHidden];
            w.above = w.above || s == atoms[wmStateAbove];
            w.below = w.below || s == atoms[wmStateBelow];
            w.fullscreen = w.fullscreen || s == atoms[wmStateFullscreen];
        }
        bool here = true;
        // When either the window's desktop or the current desktop is unknown, `here` stays true,
        // so no window is hidden for lack of EWMH desktops.
        if (const std::vector<uint32_t> v = cardinals(onDesktop.get(), XCB_ATOM_CARDINAL); v.size() == 1 && desktop)
            here = v[0] == allDesktops || v[0] == *desktop;
        d.onScreen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden && here;
        result.push_back(std::move(d));
    }
    return result;
}

WindowList::~WindowList() = default;

X11WindowList::X11WindowList(const QByteArray& display, Source source) : m_display(display), m_source(source) {}

X11WindowList::~X11WindowList() = default;

bool X11WindowList::connect()
{
    // A live connection is reused. A broken one is dropped here and a new one is opened.
    if (m_x && !xcb_connection_has_error(m_x->c))
        return true;
    m_x.reset();
    int screenNumber = 0;
    auto x = std::make_unique<Connection>();
    // On failure xcb_connect still returns a connection object, in an error state. x's destructor
    // disconnects it on each early return.
    x->c = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
    if (xcb_connection_has_error(x->c))
        return false;
    const xcb_screen_t* screen = X11Application::screen(x->c, screenNumber);
    if (!screen)
        return false;
    x->root = screen->root;

    // Interned once per connection, all at once. Atoms are made when missing:
    // a window may set the property after this list connected.
    xcb_intern_atom_cookie_t cookies[atomCount];
    // Every intern request is sent before any reply is read, so all the atoms cost one round trip.
    for (int i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(x->c, 0, uint16_t(std::strlen(atomNames[i])), atomNames[i]);
    for (int i = 0; i < atomCount; ++i) {
        auto reply = Reply<xcb_intern_atom_reply_t>(xcb_intern_atom_reply(x->c, cookies[i], nullptr));
        // A single failed atom aborts the connection, leaving m_x empty so that the next call
        // tries again.
        if (!reply)
            return false;
        x->atoms[i] = reply->atom;
    }
    m_x = std::move(x);
    return true;
}

bool X11WindowList::connected()
{
    // This tries to (re)connect, so it can succeed after an earlier failure.
    return connect();
}

std::optional<QList<WindowList::Window>> X11WindowList::onScreen()
{
    if (!connect())
        return std::nullopt;
    // The current-desktop request is sent before the stacking is read, so its reply arrives along
    // with those requests; it is collected afterwards.
    auto desktopCookie = m_x->ask(m_x->root, m_x->atoms[currentDesktop], XCB_ATOM_CARDINAL, 1);
    std::optional<std::vector<xcb_window_t>> ids = m_x->stacking(m_source);
    auto desktopReply = m_x->property(desktopCookie);
    // A missing stacking list is reported as a failure, unlike an empty one.
    if (!ids)
        return std::nullopt;
    std::optional<uint32_t> desktop;
    if (const std::vector<uint32_t> v = cardinals(desktopReply.get(), XCB_ATOM_CARDINAL); v.size() == 1)
        desktop = v[0];

    // Both sources give the stacking order bottom first.
    std::reverse(ids->begin(), ids->end()); // front to back
    QList<Window> windows;
    for (Connection::Described& d : m_x->describe(*ids, desktop))
        if (d.onScreen)
            windows.append(std::move(d.window));
    return windows;
}

std::optional<WindowList::Window> X11WindowList::active()
{
    if (!connect())
        return std::nullopt;
    // The active window is described without a desktop and without the onScreen filter, so it is
    // returned even when it is hidden or on another desktop.
    auto reply = m_x->property(m_x->ask(m_x->root, m_x->atoms[activeWindow], XCB_ATOM_WINDOW, 1));
    const std::vector<uint32_t> v = cardinals(reply.get(), XCB_ATOM_WINDOW);
    if (v.size() != 1 || v[0] == XCB_WINDOW_NONE)
        return std::nullopt;
    std::vector<Connection::Described> described = m_x->describe({v[0]}, std::nullopt);
    // describe() returns one entry per id, so front() exists.
    return described.front().window;
}

} // namespace tolvan
