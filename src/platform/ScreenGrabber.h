#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <expected>

namespace tolvan {

// Reads the pixels of a rectangle of the desktop: the root window's image,
// as the display shows it, without the pointer. A root image cannot leave
// windows out; callers hide what must not be seen before they grab.
class ScreenGrabber {
public:
    struct Error {
        enum class Kind {
            noConnection,      // no display to talk to, or the connection broke
            outsideRoot,       // the rectangle does not lie within the desktop
            unsupportedFormat, // the desktop's pixels are not 32-bit true colour
            requestFailed,     // the display refused the image request
        };
        Kind kind = Kind::requestFailed;
        QString detail; // what the display said, or why there is none to ask

        QString caseName() const;
        bool operator==(const Error&) const = default;
    };

    virtual ~ScreenGrabber();

    // The pixels of `rect` (device pixels of the desktop) as Format_RGB32.
    // Any thread; grabs of one grabber run one after another.
    virtual std::expected<QImage, Error> grab(const QRect& rect) = 0;
    // The desktop's size in device pixels as it is now (it changes as
    // monitors come and go); empty without a connection.
    virtual QSize desktopSize() = 0;
    // Whether grabs go through shared memory (else plain image requests).
    virtual bool usesSharedMemory() = 0;
    // Whether, once the windows `leftOut` (native window numbers) go, the
    // display itself shows what lies below them in `rect` (device pixels)
    // before it handles the next request: the desktop's background where
    // no window of any client lies, and windows whose contents it keeps
    // (keepContentsBelow()). Windows stacked above all of `leftOut` stay as
    // they are. False when it cannot tell, or when the windows below must
    // repaint first. Any thread.
    virtual bool showsBelowAtOnce(const QRect& rect, const QSet<quint64>& leftOut)
    {
        (void)rect;
        (void)leftOut;
        return false;
    }
    // Has the display keep the contents of the windows of other programs
    // that lie (in part) in `rect`, those `own` aside, from now on: where a
    // window of `own` over them goes, they show as they are at once, without
    // waiting for their programs to repaint. A window that a shown one of
    // `own` lies over now is left as it is (what the display would keep of
    // it would start with that window's pixels). Nothing where the display
    // cannot keep them, or a compositing manager keeps them itself. Any
    // thread.
    virtual void keepContentsBelow(const QRect& rect, const QSet<quint64>& own)
    {
        (void)rect;
        (void)own;
    }
    // Lets go of the kept contents of the windows that lie in none of
    // `rects`. Any thread.
    virtual void keepContentsOnlyBelow(const QList<QRect>& rects) { (void)rects; }
    // The windows at the top of the display's tree that hold `windows`
    // (native window numbers): each window itself, or the frame a window
    // manager put around it, which goes a moment after the window does.
    // Any thread.
    virtual QSet<quint64> topLevelsOf(const QSet<quint64>& windows) { return windows; }
    // Waits until none of `windows` is viewable, at most `limit`; false
    // then. Any thread.
    virtual bool awaitUnmapped(const QSet<quint64>& windows, std::chrono::milliseconds limit)
    {
        (void)windows;
        (void)limit;
        return true;
    }
    // Makes the memory a grab of `rect` will need ready, unless it is ready
    // or no more may be kept: the first grab then costs what later ones
    // do. Any thread.
    virtual void prepare(const QRect& rect) { (void)grab(rect); }
    // Makes what a grab of `rect` will need ready on this side only, while
    // the grabs go on (on another thread): what the display is asked for
    // costs nothing while the program idles, and the grab that follows
    // costs less than one into memory made afresh. Nothing where memory
    // is ready, or no more may be kept.
    virtual void readyMemory(const QRect& rect) { (void)rect; }
    // Lets go of the memory kept to make the next grabs quick (pictures
    // still alive keep theirs until they go); the next grab pays for it
    // again. Any thread.
    virtual void releaseKept() {}
};

} // namespace tolvan
