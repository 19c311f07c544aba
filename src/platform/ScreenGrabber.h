#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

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
    // Whether no window of any client but those `leftOut` (native window
    // numbers) is mapped over any part of `rect` (device pixels): only the
    // desktop's own background shows there once those go, which the display
    // repaints itself, before it handles the next request. False when it
    // cannot tell. Any thread.
    virtual bool showsOnlyBackground(const QRect& rect, const QSet<quint64>& leftOut)
    {
        (void)rect;
        (void)leftOut;
        return false;
    }
    // Makes the memory a grab of `rect` will need ready, unless it is ready
    // or no more may be kept: the first grab then costs what later ones
    // do. Any thread.
    virtual void prepare(const QRect& rect) { (void)grab(rect); }
    // Lets go of the memory kept to make the next grabs quick (pictures
    // still alive keep theirs until they go); the next grab pays for it
    // again. Any thread.
    virtual void releaseKept() {}
};

} // namespace tolvan
