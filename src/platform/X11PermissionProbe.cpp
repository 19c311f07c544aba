#include "platform/X11PermissionProbe.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace tolvan {

struct X11PermissionProbe::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    bool xinput2 = false;
    // The sequence number of the last request this probe sent; the server
    // numbers every request of a connection, extension queries included.
    unsigned int lastSequence = 0;
    // The root read sent by the last poll, answered by now, for the next.
    std::optional<unsigned int> pendingRead;

    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

X11PermissionProbe::X11PermissionProbe() = default;

X11PermissionProbe::~X11PermissionProbe() = default;

bool X11PermissionProbe::connect()
{
    if (m_x && !xcb_connection_has_error(m_x->connection))
        return true;
    if (m_x) {
        m_requestsOnClosed += m_x->lastSequence;
        m_x.reset();
    }
    int screenNumber = 0;
    auto x = std::make_unique<Connection>();
    x->connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x->connection))
        return false; // the destructor still frees the failed connection
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return false;
    x->root = screens.data->root;

    // The trigger keys are read as XInput 2.2 raw events; anything older
    // cannot feed them, so it does not count as granted.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x->connection, &xcb_input_id);
    if (extension && extension->present) {
        const xcb_input_xi_query_version_cookie_t cookie = xcb_input_xi_query_version(x->connection, 2, 2);
        x->lastSequence = cookie.sequence;
        xcb_input_xi_query_version_reply_t* reply =
            xcb_input_xi_query_version_reply(x->connection, cookie, nullptr);
        x->xinput2 = reply && (reply->major_version > 2 || (reply->major_version == 2 && reply->minor_version >= 2));
        std::free(reply);
    }
    m_x = std::move(x);
    return true;
}

bool X11PermissionProbe::accessibility()
{
    return connect() && m_x->xinput2;
}

bool X11PermissionProbe::screenRecording()
{
    if (!connect())
        return false;
    // A poll reads the answer to the previous poll's 1×1 root read, which
    // the server sent long ago, and sends the next: waiting for a fresh
    // answer would wake the program a second time every poll. The first poll
    // of a connection waits for its own.
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    auto send = [&] {
        const xcb_get_image_cookie_t cookie =
            xcb_get_image(m_x->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root, 0, 0, 1, 1, ~0u);
        m_x->lastSequence = cookie.sequence;
        return cookie.sequence;
    };
    const unsigned int answered = m_x->pendingRead ? *std::exchange(m_x->pendingRead, std::nullopt) : send();
    if (!xcb_poll_for_reply(m_x->connection, answered, &reply, &error) || (!reply && !error)) {
        std::free(reply);
        std::free(error);
        reply = nullptr;
        error = nullptr;
        reply = xcb_get_image_reply(m_x->connection, xcb_get_image_cookie_t{answered}, &error);
    }
    const bool readable = reply && !error
        && xcb_get_image_data_length(static_cast<const xcb_get_image_reply_t*>(reply)) > 0;
    std::free(reply);
    std::free(error);
    if (readable && !xcb_connection_has_error(m_x->connection)) {
        m_x->pendingRead = send();
        xcb_flush(m_x->connection);
    }
    return readable;
}

bool X11PermissionProbe::microphone()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

quint64 X11PermissionProbe::requestsSent() const
{
    return m_requestsOnClosed + (m_x ? m_x->lastSequence : 0);
}

} // namespace tolvan
