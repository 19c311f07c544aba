#pragma once

#include "capture/SelectionOverlay.h"
#include "overlay/OverlayEdit.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// Changing what already exists in the overlay's areas: what the pointer
// takes (a handle, the body or the tip of a mark, a cover, an area's edge)
// and one drag step of that edit. Pure functions over the areas as data;
// view points (origin at the screen's top-left corner, y down); marks and
// covers area-local.
namespace tolvan::OverlayEditing {

// The handle of a mark or cover is taken within this distance, an arrow's
// tip within the next, a shape's outline within the last.
inline constexpr double handleReach = 8;
inline constexpr double tipReach = 10;
inline constexpr double outlineReach = 6;
// Hovering within this of a shape's rect highlights it.
inline constexpr double highlightReach = 10;
// A point mark moved whole keeps its badge and tip this far inside its area.
inline constexpr double badgeInset = 13;
// The smallest area a resize leaves.
inline constexpr double minimumArea = 24;
// A badge within this of its default place follows a resize of its shape.
inline constexpr double badgeFollows = 2;

// The nearest handle of the rect within reach of the point (the lower index
// on equal distance); none otherwise.
std::optional<int> handle(const QRectF& rect, QPointF point);

// The estimated distance from the point to the ellipse inscribed in the rect.
double ovalDistance(const QRectF& rect, QPointF point);

// The editable thing under the point: marks, then covers, then the area's
// edge, area by area from the newest; an edge under a chip (by area index)
// is not taken, so the chip's click chooses the area.
std::optional<OverlayEdit> editHit(const QList<SelectedRegion>& regions, const QList<QRectF>& chips, QPointF point);

// The rect of a target in view points: a mark's shape rect (none for a
// point mark), a cover or the area; none when it does not exist.
std::optional<QRectF> editRect(const QList<SelectedRegion>& regions, int region, const EditTarget& target);

// The same shape fitted to a new rect: a box or an oval takes it, a line's
// points are mapped from its bounds into it, a point stays.
AreaMark::Shape shapeWith(const AreaMark::Shape& shape, const QRectF& rect);

// The index the edit's area has now; none when it is gone.
std::optional<int> regionOf(const QList<SelectedRegion>& regions, const OverlayEdit& edit);

// One drag step of a mark or cover edit with the pointer at `point` and the
// press at `press`; square: Shift held. False when nothing changed (the
// target is gone, or the result would be too small).
bool applyEdit(QList<SelectedRegion>& regions, const OverlayEdit& edit, QPointF press, QPointF point, bool square);

// One drag step of an area edit: the handle's edges follow the pointer, kept
// inside `bounds`, but the area never loses what it holds and never gets
// below 24 × 24; its marks and covers keep their place on the screen. False
// when nothing changed.
bool resizeArea(QList<SelectedRegion>& regions, const OverlayEdit& edit, QPointF point, const QRectF& bounds);

} // namespace tolvan::OverlayEditing
