#pragma once

#include "platform/ScreenGrabber.h"
#include "platform/X11KeptContents.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

struct xcb_connection_t;

namespace tolvan {

class ShmSegmentPool;

// ScreenGrabber on an X server, over one XCB connection of its own, made on
// first use and again after it broke. Grabs go through a MIT-SHM segment
// where the display offers one and shared memory is wanted (small pictures,
// under a megabyte, always through plain requests), else through plain
// image requests. The desktop's size is asked for at every grab: it
// changes whenever a monitor comes or goes. A large picture lives in memory of
// its own: through shared memory, the segment the server wrote it into, which
// comes back to the grabber with the picture's last copy and serves a next
// grab (a screen's worth is kept between shots until releaseKept(), and a
// second one while shots overlap: a fresh one costs the server a page fault
// per 4 KiB);
// through plain requests, a mapping that goes back to the system. The
// windows it keeps the contents of (X11KeptContents) are kept through its
// connection, and go with it.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    // `display` as for XOpenDisplay; empty means $DISPLAY.
    explicit X11ScreenGrabber(QByteArray display = {}, bool sharedMemory = true);
    ~X11ScreenGrabber() override;

    std::expected<QImage, Error> grab(const QRect& rect) override;
    QSize desktopSize() override;
    bool usesSharedMemory() override;
    bool showsBelowAtOnce(const QRect& rect, const QSet<quint64>& leftOut) override;
    void keepContentsBelow(const QRect& rect, const QSet<quint64>& own) override;
    void keepContentsOnlyBelow(const QList<QRect>& rects) override;
    QSet<quint64> topLevelsOf(const QSet<quint64>& windows) override;
    bool awaitUnmapped(const QSet<quint64>& windows, std::chrono::milliseconds limit) override;
    void prepare(const QRect& rect) override;
    void readyMemory(const QRect& rect) override;
    void releaseKept() override;

private:
    bool connect();
    void disconnect();
    // The root window's size now; false when the connection broke.
    bool readRootSize();
    // None when shared memory failed and plain requests must serve.
    std::optional<std::expected<QImage, Error>> grabShared(const QRect& rect);
    std::expected<QImage, Error> grabPlain(const QRect& rect);

    std::mutex m_mutex;
    QByteArray m_display;
    bool m_wantShm;
    xcb_connection_t* m_c = nullptr;
    quint32 m_root = 0;
    int m_rootWidth = 0;
    int m_rootHeight = 0;
    bool m_formatOk = false;
    bool m_shm = false;
    std::shared_ptr<ShmSegmentPool> m_pool; // while connected
    X11KeptContents m_kept;                 // of this connection
};

} // namespace tolvan
