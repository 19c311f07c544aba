#pragma once

#include "platform/ScreenGrabber.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>

#include <expected>
#include <memory>

namespace tolvan {

// The grabs of a page capture: the same rectangle of the desktop again and
// again, as the application under it draws it, without the program's own
// windows. Where the rectangle lies inside one top-level window of another
// application, that window's own contents are read through the Composite
// extension (the window is redirected for the run and put back after), so
// panels lying over it are in no frame and never have to leave the screen.
// Otherwise the root window is read and the caller must hide its own
// windows around each grab. One thread at a time.
class PageGrabber {
public:
    enum class Way {
        window, // the application's window, read on its own
        root,   // the desktop as shown: own windows must be hidden first
    };
    struct Setup {
        Way way = Way::root;
        QString why; // root: why the window could not be read on its own
    };

    virtual ~PageGrabber();

    // Sets the grabs up for `area` (desktop pixels). `own` are the program's
    // top-level windows, never taken for the application's.
    virtual Setup prepare(const QRect& area, const QSet<quint64>& own) = 0;
    // The area as it is now, Format_RGB32, the area's size.
    virtual std::expected<QImage, ScreenGrabber::Error> grab() = 0;
    // Undoes what prepare() set up; grabs read the root from then on.
    virtual void finish() = 0;

    // The X11 grabber over a connection of its own (`display` empty: $DISPLAY).
    static std::unique_ptr<PageGrabber> x11(const QByteArray& display = {});
    // The one without a desktop: every grab fails.
    static std::unique_ptr<PageGrabber> refusing();
};

} // namespace tolvan
