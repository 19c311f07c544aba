#include "platform/X11ScreenGrabber.h"

#include "platform/XcbReply.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tolvan {
namespace {

using Error = ScreenGrabber::Error;
using Kind = ScreenGrabber::Error::Kind;

// Depth-24 pixels carry an undefined padding byte where RGB32 wants 0xff:
// `count` pixels from `from` are written to `to` (the same place or another)
// with it set, 16 bytes at a time where the processor has SSE2 (every x86-64
// does), so the pass costs no more than a copy.
void opaquePixels(const uchar* from, uchar* to, qsizetype count)
{
    qsizetype x = 0;
#ifdef __SSE2__
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x * 4), _mm_or_si128(pixels, opaque));
    }
#endif
    for (; x < count; ++x) {
        quint32 pixel;
        std::memcpy(&pixel, from + x * 4, 4);
        pixel |= 0xff000000u;
        std::memcpy(to + x * 4, &pixel, 4);
    }
}

// The display's image rows as RGB32.
void copyRows(const uchar* source, int sourceStride, QImage& target)
{
    for (int y = 0; y < target.height(); ++y)
        opaquePixels(source + qsizetype(y) * sourceStride, target.scanLine(y), target.width());
}

QString errorDetail(const xcb_generic_error_t* error)
{
    return error ? QStringLiteral("X error %1").arg(error->error_code) : QString();
}

// Pictures from this size on get memory of their own, given back when they go.
constexpr std::size_t mappedFrom = std::size_t(1) << 20;

struct Mapping {
    void* address;
    std::size_t bytes;
};

void unmap(void* info)
{
    const auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->bytes);
    delete mapping;
}

// An RGB32 picture of that size for the plain requests, empty when there is
// no memory for it. A screen's picture is tens of megabytes. Once glibc has
// freed one block that large, it serves the next ones from the heap of the
// thread that asks and keeps their room there after they are freed; grabs
// run on the threads of a pool, so each of those threads would end up
// holding a screen's worth for good. Mapped on its own, the picture goes back
// to the system when its last copy is released; huge pages, where the system
// gives them on request, make the fresh memory almost as quick to fill as
// reused memory.
QImage newPicture(QSize size)
{
    const qsizetype stride = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(size.height());
    if (bytes < mappedFrom)
        return QImage(size, QImage::Format_RGB32);
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return {};
    madvise(address, bytes, MADV_HUGEPAGE); // a hint: refused, small pages serve
    auto* mapping = new Mapping{address, bytes};
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), stride, QImage::Format_RGB32, unmap,
                 mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

} // namespace

// Shared-memory segments the server stays attached to. A fresh segment costs
// far more than the grab itself: the server takes a page fault for every
// 4 KiB it writes (about 50 ms for a 4K screen against 4 ms for a copy of the
// same bytes, several times that on a busy machine). A segment that served
// before has its pages in place on both sides, so the pool keeps them: the
// picture lives in one, and when the picture's last copy goes, the segment
// comes back here for a next grab. Up to two are kept, a screen's worth
// each, while shots overlap: a shot's picture stays lent while its save and
// the reading of its text run, so the next shot, taken right after, grabs
// into the second one instead of paying for a new segment every time. A
// third, made while both were lent, goes back to the system. Once every
// picture is back, one segment serves the next grab and the others go: a
// second one is a screen's worth of memory held only for shots that come
// while another's picture is still in use. trim() lets go of all of them
// when the program goes idle; the next grab then pays for a new one.
class ShmSegmentPool {
public:
    struct Segment {
        xcb_shm_seg_t id = 0; // 0 while the display has not attached it
        int system = -1;      // the system's id, while the display has not attached it
        void* address = nullptr;
        std::size_t bytes = 0;
        bool fresh = true; // its pages not yet mapped in this process
    };

    static constexpr std::size_t kept = 2;

    explicit ShmSegmentPool(xcb_connection_t* c)
        : m_c(c)
    {
    }

    // A segment of at least `bytes`, attached on both sides: a kept one if
    // one is large enough (the smallest such), else a new one. None when the
    // system or the server refuses.
    std::optional<Segment> take(std::size_t bytes)
    {
        {
            std::unique_lock lock(m_mutex);
            // One being made ready here is taken once it is: never slower
            // than making another.
            m_ready.wait(lock, [this] { return !m_readying; });
            m_trimmed = false;
            std::optional<std::size_t> best;
            for (std::size_t i = 0; i < m_free.size(); ++i) {
                if (m_free[i].bytes >= bytes && (!best || m_free[i].bytes < m_free[*best].bytes))
                    best = i;
            }
            if (best) {
                Segment segment = m_free[*best];
                m_free.erase(m_free.begin() + std::ptrdiff_t(*best));
                ++m_lent;
                if (segment.id == 0 && !attach(segment)) {
                    --m_lent;
                    --m_alive;
                    shmdt(segment.address);
                    return std::nullopt;
                }
                return segment;
            }
        }
        return make(bytes);
    }

    // Makes a segment of `bytes` ready on this side alone, its pages mapped
    // here, unless one that large is free or as many as are kept are alive;
    // the display attaches it when a grab takes it. The costly part of a
    // fresh segment (a page fault for every 4 KiB, on both sides) is then
    // paid here, off the grab's way, and the display's side costs it less:
    // it finds the pages made. Does not wait for grabs.
    void ready(std::size_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_readying || !m_c || m_alive >= kept
                || std::any_of(m_free.begin(), m_free.end(), [bytes](const Segment& s) { return s.bytes >= bytes; }))
                return;
            m_readying = true;
            ++m_alive;
        }
        const std::optional<Segment> made = local(bytes);
        bool held = false;
        {
            std::lock_guard lock(m_mutex);
            m_readying = false;
            // The connection may have closed meanwhile.
            held = made && m_c;
            if (held)
                m_free.push_back(*made);
            else
                --m_alive;
        }
        m_ready.notify_all();
        if (made && !held) {
            shmctl(made->system, IPC_RMID, nullptr);
            shmdt(made->address);
        }
    }

    // Whether a grab of `bytes` needs no new segment, or may not keep one:
    // a kept one is free and large enough, or as many as are kept are
    // already alive (lent to pictures or free).
    bool needsNoNew(std::size_t bytes)
    {
        std::lock_guard lock(m_mutex);
        if (m_alive >= kept)
            return true;
        return std::any_of(m_free.begin(), m_free.end(), [bytes](const Segment& s) { return s.bytes >= bytes; });
    }

    // Back from a grab or a picture: kept while fewer than two are, else in
    // place of a smaller one; given back to the system once trimmed. The
    // last one back leaves only the largest kept.
    void give(const Segment& segment)
    {
        std::unique_lock lock(m_mutex);
        --m_lent;
        if (!m_c) {
            // The connection it was attached through is gone, and the
            // server's side of it with it.
            --m_alive;
            lock.unlock();
            shmdt(segment.address);
            return;
        }
        Segment back = segment;
        back.fresh = false;
        if (m_trimmed) {
            releaseLocked(back);
            return;
        }
        if (m_free.size() < kept) {
            m_free.push_back(back);
        } else {
            auto smallest = std::min_element(m_free.begin(), m_free.end(),
                                             [](const Segment& a, const Segment& b) { return a.bytes < b.bytes; });
            if (smallest->bytes < back.bytes)
                std::swap(*smallest, back);
            releaseLocked(back);
        }
        if (m_lent > 0 || m_free.size() <= 1)
            return;
        auto largest = std::max_element(m_free.begin(), m_free.end(),
                                        [](const Segment& a, const Segment& b) { return a.bytes < b.bytes; });
        std::swap(*largest, m_free.front());
        for (std::size_t i = 1; i < m_free.size(); ++i)
            releaseLocked(m_free[i]);
        m_free.resize(1);
    }

    // Every kept segment goes, and those still lent go when their pictures
    // do, until the next grab takes one again.
    void trim()
    {
        std::lock_guard lock(m_mutex);
        m_trimmed = true;
        for (const Segment& segment : std::exchange(m_free, {}))
            releaseLocked(segment);
    }

    // The connection closes: the kept segments go, lent ones go when their
    // pictures do.
    void close()
    {
        std::lock_guard lock(m_mutex);
        for (const Segment& segment : std::exchange(m_free, {}))
            releaseLocked(segment);
        m_c = nullptr;
    }

private:
    // A new segment attached here only, the display not yet asked.
    static std::optional<Segment> created(std::size_t bytes)
    {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return std::nullopt;
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return std::nullopt;
        }
        return Segment{0, id, address, bytes, true};
    }

    // A segment attached here only, its pages mapped.
    static std::optional<Segment> local(std::size_t bytes)
    {
        std::optional<Segment> segment = created(bytes);
        if (!segment)
            return std::nullopt;
#ifdef MADV_POPULATE_WRITE
        madvise(segment->address, bytes, MADV_POPULATE_WRITE);
#endif
        // A write to each page as well: on kernels before 5.14 that is what
        // maps them, and a hypervisor that keeps page tables of its own for
        // the guest fills its entries only at the first touch, which would
        // otherwise come in the grab.
        const long page = sysconf(_SC_PAGESIZE);
        for (std::size_t at = 0; at < bytes; at += std::size_t(page > 0 ? page : 4096))
            static_cast<volatile char*>(segment->address)[at] = 0;
        segment->fresh = false;
        return segment;
    }

    // Has the display attach a segment made by created(); under the lock.
    bool attach(Segment& segment)
    {
        if (!m_c)
            return false;
        const xcb_shm_seg_t seg = xcb_generate_id(m_c);
        XcbReply<xcb_generic_error_t> error(
            xcb_request_check(m_c, xcb_shm_attach_checked(m_c, seg, quint32(segment.system), 0)));
        // Marked for removal at once: the system frees it when both sides
        // have let go, even if this process dies.
        shmctl(segment.system, IPC_RMID, nullptr);
        segment.system = -1;
        if (error)
            return false;
        segment.id = seg;
        return true;
    }

    std::optional<Segment> make(std::size_t bytes)
    {
        std::optional<Segment> segment = created(bytes);
        if (!segment)
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        if (!attach(*segment)) {
            shmdt(segment->address);
            return std::nullopt;
        }
        ++m_lent;
        ++m_alive;
        return segment;
    }

    void releaseLocked(const Segment& segment)
    {
        if (segment.id == 0) {
            // Never attached by the display: this side's alone.
            shmctl(segment.system, IPC_RMID, nullptr);
        } else if (m_c && !xcb_connection_has_error(m_c)) {
            xcb_shm_detach(m_c, segment.id);
            xcb_flush(m_c);
        }
        shmdt(segment.address);
        --m_alive;
    }

    std::mutex m_mutex;
    xcb_connection_t* m_c;
    std::vector<Segment> m_free;
    // Segments out in grabs and pictures.
    std::size_t m_lent = 0;
    std::size_t m_alive = 0; // attached here: free or lent
    bool m_trimmed = false;
    bool m_readying = false; // ready() is making one
    std::condition_variable m_ready;
};

namespace {

// What a picture living in a segment needs to hand it back.
struct Lent {
    std::shared_ptr<ShmSegmentPool> pool;
    ShmSegmentPool::Segment segment;
};

void giveBack(void* info)
{
    auto* lent = static_cast<Lent*>(info);
    lent->pool->give(lent->segment);
    delete lent;
}

} // namespace

X11ScreenGrabber::X11ScreenGrabber(QByteArray display, bool sharedMemory)
    : m_display(std::move(display))
    , m_wantShm(sharedMemory)
{
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    disconnect();
}

std::expected<QImage, ScreenGrabber::Error> X11ScreenGrabber::grab(const QRect& rect)
{
    std::lock_guard lock(m_mutex);
    if (!connect() || !readRootSize())
        return std::unexpected(Error{Kind::noConnection, {}});
    const QRect desktop(0, 0, m_rootWidth, m_rootHeight);
    if (rect.isEmpty() || !desktop.contains(rect))
        return std::unexpected(Error{Kind::outsideRoot, {}});
    if (!m_formatOk)
        return std::unexpected(Error{Kind::unsupportedFormat, {}});
    // A small picture comes through a plain request, which costs little
    // more than a copy: a segment for it would cost more, and kept, it
    // would take the place of one a screen's picture could use.
    const bool large = std::size_t(rect.width()) * 4 * std::size_t(rect.height()) >= mappedFrom;
    if (m_shm && large) {
        if (std::optional<std::expected<QImage, Error>> image = grabShared(rect))
            return *std::move(image);
        // The segment failed on the server's side (a display on another
        // machine, a limit reached): plain requests from now on.
        m_shm = false;
    }
    return grabPlain(rect);
}

QSize X11ScreenGrabber::desktopSize()
{
    std::lock_guard lock(m_mutex);
    if (!connect() || !readRootSize())
        return {};
    return QSize(m_rootWidth, m_rootHeight);
}

bool X11ScreenGrabber::usesSharedMemory()
{
    std::lock_guard lock(m_mutex);
    return connect() && m_shm;
}

bool X11ScreenGrabber::showsBelowAtOnce(const QRect& rect, const QSet<quint64>& leftOut)
{
    std::lock_guard lock(m_mutex);
    return connect() && m_kept.showsAtOnce(rect, leftOut);
}

void X11ScreenGrabber::keepContentsBelow(const QRect& rect, const QSet<quint64>& own)
{
    std::lock_guard lock(m_mutex);
    if (connect())
        m_kept.keepBelow(rect, own);
}

void X11ScreenGrabber::keepContentsOnlyBelow(const QList<QRect>& rects)
{
    std::lock_guard lock(m_mutex);
    if (connect())
        m_kept.keepOnlyBelow(rects);
}

QSet<quint64> X11ScreenGrabber::topLevelsOf(const QSet<quint64>& windows)
{
    std::lock_guard lock(m_mutex);
    return connect() ? m_kept.topLevelsOf(windows) : QSet<quint64>();
}

bool X11ScreenGrabber::awaitUnmapped(const QSet<quint64>& windows, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!connect())
                return false;
            if (m_kept.noneViewable(windows))
                return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // A window manager's turn: it unmaps its frame once it has seen
        // its window go.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void X11ScreenGrabber::prepare(const QRect& rect)
{
    std::lock_guard lock(m_mutex);
    if (!connect() || !readRootSize() || !m_formatOk || !m_shm)
        return;
    if (rect.isEmpty() || !QRect(0, 0, m_rootWidth, m_rootHeight).contains(rect))
        return;
    const std::size_t bytes = std::size_t(rect.width()) * 4 * std::size_t(rect.height());
    if (bytes < mappedFrom || m_pool->needsNoNew(bytes))
        return;
    // Grabbed once into a new segment, which the server then has mapped
    // too; the picture goes at once and leaves the segment kept.
    if (!grabShared(rect))
        m_shm = false;
}

void X11ScreenGrabber::readyMemory(const QRect& rect)
{
    std::shared_ptr<ShmSegmentPool> pool;
    {
        std::lock_guard lock(m_mutex);
        if (!connect() || !m_formatOk || !m_shm || rect.isEmpty())
            return;
        pool = m_pool;
    }
    const std::size_t bytes = std::size_t(rect.width()) * 4 * std::size_t(rect.height());
    if (bytes >= mappedFrom)
        pool->ready(bytes);
}

void X11ScreenGrabber::releaseKept()
{
    std::lock_guard lock(m_mutex);
    if (m_pool)
        m_pool->trim();
}

bool X11ScreenGrabber::connect()
{
    if (m_c && !xcb_connection_has_error(m_c))
        return true;
    disconnect();
    int screenNumber = 0;
    m_c = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
    if (xcb_connection_has_error(m_c)) {
        disconnect();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        disconnect();
        return false;
    }
    m_root = screens.data->root;
    m_rootWidth = screens.data->width_in_pixels;
    m_rootHeight = screens.data->height_in_pixels;
    m_formatOk = false;
    const int depth = screens.data->root_depth;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth)
            m_formatOk = (depth == 24 || depth == 32) && f.data->bits_per_pixel == 32
                && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    }
    m_shm = false;
    if (m_wantShm) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_shm_id);
        m_shm = ext && ext->present;
    }
    m_pool = std::make_shared<ShmSegmentPool>(m_c);
    m_kept.reset(m_c, m_root, screenNumber);
    return true;
}

void X11ScreenGrabber::disconnect()
{
    if (m_pool)
        std::exchange(m_pool, nullptr)->close();
    m_kept.reset(nullptr, 0, 0);
    if (m_c)
        xcb_disconnect(m_c);
    m_c = nullptr;
}

bool X11ScreenGrabber::readRootSize()
{
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_root), nullptr));
    if (!geometry)
        return false;
    m_rootWidth = geometry->width;
    m_rootHeight = geometry->height;
    return true;
}

std::optional<std::expected<QImage, ScreenGrabber::Error>> X11ScreenGrabber::grabShared(const QRect& rect)
{
    const qsizetype stride = qsizetype(rect.width()) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(rect.height());
    std::optional<ShmSegmentPool::Segment> segment = m_pool->take(bytes);
    if (!segment)
        return std::nullopt;
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        m_c,
        xcb_shm_get_image(m_c, m_root, qint16(rect.x()), qint16(rect.y()), quint16(rect.width()),
                          quint16(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply || error) {
        m_pool->give(*segment);
        return std::nullopt;
    }
    auto* pixels = static_cast<uchar*>(segment->address);
#ifdef MADV_POPULATE_WRITE
    // Every page of a new segment mapped in one call: touched one by one
    // below, they would cost a fault each. Kernels before 5.14 refuse the
    // advice and map them as they are written.
    if (segment->fresh)
        madvise(segment->address, segment->bytes, MADV_POPULATE_WRITE);
#endif
    // The picture lives where the server wrote it, made opaque in place.
    opaquePixels(pixels, pixels, qsizetype(rect.width()) * rect.height());
    auto* lent = new Lent{m_pool, *segment};
    QImage image(pixels, rect.width(), rect.height(), stride, QImage::Format_RGB32, giveBack, lent);
    if (image.isNull()) {
        giveBack(lent);
        return std::unexpected(Error{Kind::requestFailed, QStringLiteral("out of memory")});
    }
    return image;
}

std::expected<QImage, ScreenGrabber::Error> X11ScreenGrabber::grabPlain(const QRect& rect)
{
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(rect.x()), qint16(rect.y()),
                      quint16(rect.width()), quint16(rect.height()), ~0u),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply || error)
        return std::unexpected(Error{xcb_connection_has_error(m_c) ? Kind::noConnection : Kind::requestFailed,
                                     errorDetail(error.get())});
    const qsizetype stride = qsizetype(rect.width()) * 4;
    if (xcb_get_image_data_length(reply.get()) < stride * rect.height())
        return std::unexpected(Error{Kind::requestFailed, QStringLiteral("short image")});
    QImage image = newPicture(rect.size());
    if (image.isNull())
        return std::unexpected(Error{Kind::requestFailed, QStringLiteral("out of memory")});
    copyRows(xcb_get_image_data(reply.get()), int(stride), image);
    return image;
}

} // namespace tolvan
