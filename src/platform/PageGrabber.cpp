#include "platform/PageGrabber.h"

#include "platform/X11Application.h"
#include "platform/XcbReply.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <mutex>
#include <optional>
#include <vector>

namespace tolvan {

PageGrabber::~PageGrabber() = default;

namespace {

using Error = ScreenGrabber::Error;
using Kind = ScreenGrabber::Error::Kind;

class RefusingPageGrabber final : public PageGrabber {
public:
    Setup prepare(const QRect&, const QSet<quint64>&) override
    {
        return {Way::root, QStringLiteral("no desktop")};
    }
    std::expected<QImage, Error> grab() override { return std::unexpected(Error{Kind::noConnection, {}}); }
    void finish() override {}
};

class X11PageGrabber final : public PageGrabber {
public:
    explicit X11PageGrabber(QByteArray display)
        : m_display(std::move(display))
    {
    }
    ~X11PageGrabber() override
    {
        std::lock_guard lock(m_mutex);
        undo();
        dropSegment();
        if (m_c)
            xcb_disconnect(m_c);
    }

    Setup prepare(const QRect& area, const QSet<quint64>& own) override
    {
        std::lock_guard lock(m_mutex);
        undo();
        m_area = area;
        m_source = XCB_NONE;
        if (!connect())
            return {Way::root, QStringLiteral("no display")};
        if (!m_composite)
            return {Way::root, QStringLiteral("no Composite extension")};
        const QPoint centre = area.center();
        const std::optional<xcb_window_t> client = clientAt(centre, own);
        if (!client)
            return {Way::root, QStringLiteral("no application window under the area")};
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, *client), nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, *client, m_root, 0, 0), nullptr));
        if (!geometry || !origin)
            return {Way::root, QStringLiteral("the window vanished")};
        const QRect bounds(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        if (!bounds.contains(area))
            return {Way::root, QStringLiteral("the area is not inside one window")};
        if (geometry->depth != 24 && geometry->depth != 32)
            return {Way::root, QStringLiteral("the window's depth is %1").arg(geometry->depth)};
        // Automatic redirection keeps the window's contents in a pixmap of
        // its own while the server still draws it on the screen; under a
        // compositing manager the window is redirected already and this
        // adds nothing.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            m_c, xcb_composite_redirect_window_checked(m_c, *client, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        if (error)
            return {Way::root, QStringLiteral("the window could not be redirected (X error %1)").arg(error->error_code)};
        m_redirected = true;
        m_source = *client;
        m_offset = area.topLeft() - bounds.topLeft();
        return {Way::window, {}};
    }

    std::expected<QImage, Error> grab() override
    {
        std::lock_guard lock(m_mutex);
        if (!connect())
            return std::unexpected(Error{Kind::noConnection, {}});
        if (m_area.isEmpty())
            return std::unexpected(Error{Kind::outsideRoot, {}});
        if (m_source == XCB_NONE)
            return read(m_root, m_area.topLeft());
        // A pixmap named now holds the window's contents of now; it is named
        // afresh for every grab because a resize gives the window a new one.
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(m_c, xcb_composite_name_window_pixmap_checked(m_c, m_source, pixmap)));
        if (error)
            return std::unexpected(Error{Kind::requestFailed, QStringLiteral("X error %1").arg(error->error_code)});
        std::expected<QImage, Error> image = read(pixmap, m_offset);
        xcb_free_pixmap(m_c, pixmap);
        xcb_flush(m_c);
        return image;
    }

    void finish() override
    {
        std::lock_guard lock(m_mutex);
        undo();
    }

private:
    bool connect()
    {
        if (m_c && !xcb_connection_has_error(m_c))
            return true;
        if (m_c)
            xcb_disconnect(m_c);
        m_redirected = false;
        m_source = XCB_NONE;
        int screenNumber = 0;
        m_c = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_c))
            return false;
        const xcb_screen_t* screen = X11Application::screen(m_c, screenNumber);
        if (!screen)
            return false;
        m_root = screen->root;
        m_composite = false;
        if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_composite_id);
            ext && ext->present) {
            // Naming a window's pixmap came with version 0.2.
            XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
                m_c, xcb_composite_query_version(m_c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
                nullptr));
            m_composite = version && (version->major_version > 0 || version->minor_version >= 2);
        }
        m_wmState = X11Application::atom(m_c, "WM_STATE");
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_c, &xcb_shm_id);
        m_shm = shm && shm->present;
        m_segment = {};
        return true;
    }

    // One shared-memory segment of the area's size, attached on both sides
    // for the whole run: a frame then costs one copy instead of a transfer
    // over the socket.
    struct Segment {
        xcb_shm_seg_t id = 0;
        void* address = nullptr;
        std::size_t bytes = 0;
    };

    bool ensureSegment(std::size_t bytes)
    {
        if (m_segment.address && m_segment.bytes >= bytes)
            return true;
        dropSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(m_c);
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_c, xcb_shm_attach_checked(m_c, seg, id, 0)));
        shmctl(id, IPC_RMID, nullptr); // freed once both sides let go
        if (error) {
            shmdt(address);
            return false;
        }
        m_segment = {seg, address, bytes};
        return true;
    }

    void dropSegment()
    {
        if (!m_segment.address)
            return;
        if (m_c && !xcb_connection_has_error(m_c)) {
            xcb_shm_detach(m_c, m_segment.id);
            xcb_flush(m_c);
        }
        shmdt(m_segment.address);
        m_segment = {};
    }

    void undo()
    {
        if (m_c && m_redirected && m_source != XCB_NONE && !xcb_connection_has_error(m_c)) {
            xcb_composite_unredirect_window(m_c, m_source, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            xcb_flush(m_c);
        }
        m_redirected = false;
        m_source = XCB_NONE;
    }

    bool hasWmState(xcb_window_t window)
    {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, m_wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
    }

    // The application's window inside a frame the window manager made: the
    // first window, breadth first, that carries WM_STATE.
    std::optional<xcb_window_t> clientOf(xcb_window_t frame, int depth = 0)
    {
        if (hasWmState(frame))
            return frame;
        if (depth > 4)
            return std::nullopt;
        for (const xcb_window_t child : children(frame))
            if (std::optional<xcb_window_t> found = clientOf(child, depth + 1))
                return found;
        return std::nullopt;
    }

    // The front-most managed window under `point` that is not the program's
    // own; menus, tooltips and other override-redirect windows are passed by.
    std::optional<xcb_window_t> clientAt(QPoint point, const QSet<quint64>& own)
    {
        const std::vector<xcb_window_t> tops = children(m_root);
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, *it), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || attributes->override_redirect)
                continue;
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, *it), nullptr));
            if (!geometry)
                continue;
            const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                              geometry->height + 2 * geometry->border_width);
            if (!frame.contains(point))
                continue;
            const std::optional<xcb_window_t> client = clientOf(*it);
            if (!client)
                return std::nullopt;
            if (own.contains(*client) || own.contains(*it))
                continue;
            return client;
        }
        return std::nullopt;
    }

    // Depth 24 leaves the top byte undefined; depth 32 may carry a
    // translucent alpha. The page is judged opaque either way.
    std::expected<QImage, Error> copied(const uchar* data, qsizetype stride)
    {
        QImage image(m_area.size(), QImage::Format_RGB32);
        if (image.isNull())
            return std::unexpected(Error{Kind::requestFailed, QStringLiteral("out of memory")});
        for (int y = 0; y < m_area.height(); ++y) {
            const auto* from = reinterpret_cast<const quint32*>(data + qsizetype(y) * stride);
            auto* to = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < m_area.width(); ++x)
                to[x] = from[x] | 0xff000000u;
        }
        return image;
    }

    std::expected<QImage, Error> read(xcb_drawable_t drawable, QPoint at)
    {
        const qsizetype rowBytes = qsizetype(m_area.width()) * 4;
        if (m_shm && ensureSegment(std::size_t(rowBytes) * std::size_t(m_area.height()))) {
            xcb_generic_error_t* rawError = nullptr;
            XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                m_c,
                xcb_shm_get_image(m_c, drawable, qint16(at.x()), qint16(at.y()), quint16(m_area.width()),
                                  quint16(m_area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment.id, 0),
                &rawError));
            XcbReply<xcb_generic_error_t> error(rawError);
            if (reply && !error)
                return copied(static_cast<const uchar*>(m_segment.address), rowBytes);
            // Refused on the server's side (another machine's display, a
            // limit): plain requests from now on.
            dropSegment();
            m_shm = false;
        }
        xcb_generic_error_t* rawError = nullptr;
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, qint16(at.x()), qint16(at.y()),
                          quint16(m_area.width()), quint16(m_area.height()), ~0u),
            &rawError));
        XcbReply<xcb_generic_error_t> error(rawError);
        if (!reply || error)
            return std::unexpected(Error{xcb_connection_has_error(m_c) ? Kind::noConnection : Kind::requestFailed,
                                         error ? QStringLiteral("X error %1").arg(error->error_code) : QString()});
        if (xcb_get_image_data_length(reply.get()) < rowBytes * m_area.height())
            return std::unexpected(Error{Kind::unsupportedFormat, QStringLiteral("short image")});
        return copied(xcb_get_image_data(reply.get()), rowBytes);
    }

    std::mutex m_mutex;
    QByteArray m_display;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    bool m_composite = false;
    bool m_shm = false;
    Segment m_segment;
    bool m_redirected = false;
    xcb_window_t m_source = XCB_NONE;
    QRect m_area;
    QPoint m_offset;
};

} // namespace

std::unique_ptr<PageGrabber> PageGrabber::x11(const QByteArray& display)
{
    return std::make_unique<X11PageGrabber>(display);
}

std::unique_ptr<PageGrabber> PageGrabber::refusing()
{
    return std::make_unique<RefusingPageGrabber>();
}

} // namespace tolvan
