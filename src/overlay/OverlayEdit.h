#pragma once

#include "capture/SelectionOverlay.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <QtCore/qnamespace.h>

#include <optional>

namespace tolvan {

// What an edit works on inside an area: one of its marks or covers (by
// index), or the area itself.
struct EditTarget {
    enum class Kind { mark, cover, area };
    Kind kind = Kind::area;
    int index = 0; // the mark or cover; 0 for the area

    static EditTarget mark(int i) { return {Kind::mark, i}; }
    static EditTarget cover(int i) { return {Kind::cover, i}; }
    static EditTarget area() { return {Kind::area, 0}; }
    bool operator==(const EditTarget&) const = default;
};

// Where the pointer took it: one of the eight handles (0–7 clockwise from
// the top-left corner), the body (move) or an arrow's tip.
struct EditGrip {
    enum class Kind { handle, move, tip };
    Kind kind = Kind::move;
    int handle = 0;

    static EditGrip at(int k) { return {Kind::handle, k}; }
    static EditGrip move() { return {Kind::move, 0}; }
    static EditGrip tip() { return {Kind::tip, 0}; }
    bool operator==(const EditGrip&) const = default;
};

// One edit of something that already exists, with copies of it taken at
// the press: every drag step starts again from these, so a refused step
// leaves the last valid state and later steps can still apply.
//
// The area is found by its id at every step, not by the index it had at the
// press, and a mark by its number: when the list changed under the drag the
// step finds nothing and does nothing.
struct OverlayEdit {
    int region = 0;     // the area's index at the press (for numbers in the log)
    QUuid regionID;     // the area, as found at every step
    EditTarget target;
    EditGrip grip;
    bool viaBadge = false; // Alt on a badge: the whole mark moves
    std::optional<AreaMark> mark;
    std::optional<QRectF> cover;
    qsizetype coverCount = 0; // the area's covers at the press
    std::optional<SelectedRegion> area;
};

// The pointer shape for a grip; none for the crosshair.
Qt::CursorShape cursorFor(const std::optional<EditGrip>& grip);

} // namespace tolvan
