#pragma once

#include "core/IconPlace.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

// Where the program's icon stands and what follows from that, as pure
// functions of the stored placement, what the tray says of the icon and the
// screens: whether the tray icon is hidden (behind a notch, off the screen,
// or not shown at all), the log line about its position, and where the menu
// panel opens when no icon click places it.
namespace tolvan::IconPlacement {

// The stored placement; a value that names none is the tray.
IconPlace placeOf(const QString& iconPlaceRaw);
// Whether the placement wants the taskbar entry.
bool wantsTaskbar(const QString& iconPlaceRaw);

// What the tray says of the icon.
struct Icon {
    enum class Kind {
        none,     // no tray, or the icon is not shown
        unplaced, // shown by a tray that tells no position (StatusNotifier hosts)
        placed,   // embedded with a frame on the screen (XEmbed)
    };
    Kind kind = Kind::none;
    QRectF frame;         // global, for a placed icon
    bool visible = false; // the icon's window is viewable
    bool operator==(const Icon&) const = default;
};

struct Screen {
    QRectF frame;     // global
    QRectF available; // the frame without the panels the desktop reserves
    // A hardware notch, in the screen's own coordinates.
    std::optional<QRectF> notch;
    bool operator==(const Screen&) const = default;
};

// The screen an icon frame belongs to: the one holding the frame's centre,
// else the first whose left-to-right span holds the centre's x (screens
// stacked one above the other share their spans, so x alone can name the
// wrong one).
std::optional<qsizetype> screenOf(const QRectF& frame, const QList<Screen>& screens);

// Whether the user cannot see the tray icon: never for the taskbar-only
// placement; always without a tray or a shown icon; never for a tray that
// tells no position (nothing says it is hidden); otherwise when its window
// is not viewable, lies on no screen, behind the notch or beyond the
// screen's edges (one pixel of allowance at the notch and at the right).
bool hidden(const QString& iconPlaceRaw, const Icon& icon, const QList<Screen>& screens);

// One log line: "icon x 1850–1872 y 0 · visible true · no notch · hidden false",
// "no tray icon window", or "tray icon position unknown".
QString report(const QString& iconPlaceRaw, const Icon& icon, const QList<Screen>& screens);

// The rectangle the menu panel opens at when the taskbar or a second launch
// asks for it, on the screen with the available area `available`: the icon
// when it is seen on that screen, else a point that puts the panel `margin`
// from the area's right edge (the panel centres on the anchor and keeps
// inside the area).
QRect panelAnchor(const QString& iconPlaceRaw, const Icon& icon, const QList<Screen>& screens,
                  const QRect& available, int panelWidth, int margin);

} // namespace tolvan::IconPlacement
