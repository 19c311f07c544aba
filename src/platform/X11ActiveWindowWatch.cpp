#include "platform/X11ActiveWindowWatch.h"

#include "platform/X11Application.h"
#include "platform/X11WindowList.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tolvan {

struct X11ActiveWindowWatch::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
};

ActiveWindowWatch::~ActiveWindowWatch() = default;

std::unique_ptr<X11ActiveWindowWatch> X11ActiveWindowWatch::open()
{
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    const xcb_screen_t* screen = X11Application::screen(x->c, screenNumber);
    if (!screen)
        return nullptr;
    x->root = screen->root;
    x->activeWindow = X11Application::atom(x->c, "_NET_ACTIVE_WINDOW");
    if (x->activeWindow == XCB_ATOM_NONE)
        return nullptr;
    // Only this connection's interest in the root window changes.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x->c);
    return std::unique_ptr<X11ActiveWindowWatch>(new X11ActiveWindowWatch(std::move(x)));
}

X11ActiveWindowWatch::X11ActiveWindowWatch(std::unique_ptr<Connection> connection)
    : m_x(std::move(connection))
    , m_list(std::make_unique<X11WindowList>())
{
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x->c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ActiveWindowWatch::read);
}

X11ActiveWindowWatch::~X11ActiveWindowWatch() = default;

std::optional<WindowList::Window> X11ActiveWindowWatch::active()
{
    return m_list->active();
}

void X11ActiveWindowWatch::read()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->c)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            changed = changed || notify->atom == m_x->activeWindow;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_x->c)) {
        // The display went away: nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    if (!changed)
        return;
    const std::optional<WindowList::Window> window = m_list->active();
    // The window manager rewrites the property for focus moves inside one
    // window too; only a new window counts.
    if (!window || m_last == window->id)
        return;
    m_last = window->id;
    emit activated(*window);
}

} // namespace tolvan
