#pragma once

#include "platform/WindowList.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The windows on screen the overlay snaps to while it has no area yet.
// Frames are top-left global points: origin at the top-left corner of the
// primary screen, y growing downward.
namespace tolvan::WindowSnap {

struct Window {
    QRectF frame;
    QString owner; // the owning application's name; "" when unknown
    int layer = 0; // 0 for ordinary application windows, above for floating ones

    bool operator==(const Window&) const = default;
};

// The layers the window list's types and states map to. X has no layer
// numbers; these keep the order a window manager stacks in.
namespace Layer {
inline constexpr int desktop = -1;     // the desktop and windows kept below
inline constexpr int normal = 0;
inline constexpr int floating = 3;     // windows kept above the others
inline constexpr int dock = 20;        // panels and docks
inline constexpr int status = 25;      // notifications
inline constexpr int screenSaver = 1000;
} // namespace Layer

// WM_CLASS names of the desktop shell's own parts (panels, launchers,
// notification daemons, trays): never offered off the normal layer.
const QStringList& systemOwners();

// Where device pixels of the desktop lie in Qt's global points: every
// screen keeps its top-left corner and divides the rest by its pixel ratio.
struct Screens {
    struct Screen {
        QRect pixels;  // the screen in desktop pixels
        double ratio = 1;
        bool operator==(const Screen&) const = default;
    };
    QList<Screen> screens;

    // The screens of this application (1:1 without a GUI).
    static Screens current();
    QRectF toPoints(const QRect& pixels) const;
    QPoint toPixels(QPointF points) const;
};

// What onScreen() needs to know about this program.
struct Own {
    qint32 pid = 0;
    // The windows of this program's panels and overlay (CaptureExclusions
    // and the overlay's own): taken as floating, never offered.
    QSet<quint64> panels;
};

// The desktop's windows as the window list read them, with what decides
// which of them are this program's and how pixels become points: read once
// per overlay, for snapping and for the element probe's owner lookup.
struct Desktop {
    QList<WindowList::Window> windows; // front to back, desktop pixels
    Own own;
    Screens screens;

    // `list` now; no windows when it cannot be read. `overlay` is the
    // overlay's own window, when it has one. Main thread.
    static Desktop now(WindowList& list, std::optional<quint64> overlay = std::nullopt);
};

// A window's layer by its type and states.
int layer(const WindowList::Window& window);

// The windows of the list that a click may take, front to back, in points.
QList<Window> offered(const QList<WindowList::Window>& windows, const Own& own, const Screens& screens);

// offered() over a desktop read.
QList<Window> offered(const Desktop& desktop);
// offered() over the desktop's window list now; empty when it cannot be
// read. Main thread.
QList<Window> onScreen(WindowList& list, std::optional<quint64> overlay = std::nullopt);

// The first window of the list (front to back) whose frame holds the point.
std::optional<Window> window(QPointF point, const QList<Window>& windows);

} // namespace tolvan::WindowSnap
