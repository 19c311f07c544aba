#pragma once

#include "overlay/OverlayEdit.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// The magnifier that follows the pointer over the frozen screen: where it
// sits, which pixels it shows and when it hides. Pure; main thread or any.
namespace tolvan::Loupe {

// The loupe: a 112 × 112 magnified square above a 20 pt label strip.
inline constexpr double width = 112;
inline constexpr double height = 132;
inline constexpr double square = 112;
// 25 × 25 screen pixels, 4.48 pt each.
inline constexpr int span = 25;
inline constexpr double zoom = 4.48;
// Away from the pointer, and from the view's edges.
inline constexpr double offset = 22;
inline constexpr double edgeMargin = 8;
// Hidden this close to a control it would cover.
inline constexpr double controlReach = 12;

// What the loupe shows for a pointer: the pixel under it, the part of the
// 25 × 25 square around it that lies in the image (none when nothing does)
// and where that part is drawn inside the square, so that pixels keep their
// place in the grid at the image's edges.
struct Sample {
    QPoint pixel;
    std::optional<QRect> source;
    QRectF target;
    bool operator==(const Sample&) const = default;
};
Sample sample(QPointF point, double pixelScale, QSize image);

// The loupe's top-left corner for a pointer inside the view's bounds: below
// and right of the pointer, flipped near the right and bottom edges, never
// closer than 8 pt to the top and left ones. Where that would cover one of
// `keepClear` (the tool strip, the note card, the hint), it flips to the
// other side of the pointer: above or below, else left or right, else both,
// as long as it stays on the screen.
QPointF place(QPointF point, const QRectF& bounds, const QList<QRectF>& keepClear = {});

// "x 120  y 48"
QString label(QPoint pixel);

// What decides whether the loupe shows.
struct Situation {
    std::optional<QPointF> pointer;        // none once the pointer left the view
    bool markHeld = false;                 // a mark is pressed
    bool chipHeld = false;                 // an area's chip is pressed
    std::optional<EditGrip::Kind> editHeld; // the grip of a pressed edit
    QList<QRectF> controls;                // visible note card, tool strip, hint pill
    bool islandOpen = false;
};
bool hidden(const Situation& situation);

} // namespace tolvan::Loupe
