#pragma once

#include "session/AreaMark.h"

#include <QPointF>
#include <QSizeF>

// The numbered point mark a click of the point tool places, and what
// dragging any mark's badge does. Area-local points.
namespace tolvan::PointMark {

// A new point mark with that number at the point, its badge kept 13 inside
// an area of that size.
AreaMark placed(int number, QPointF point, QSizeF area);

// The mark with its badge dragged to `point` (kept inside the area). A point
// mark points back at `spot` (its tip at the press, or its badge when it had
// none) once the badge is 36 or more away from it, and loses its arrow within
// 36; an arrow's tip stays where it is. Other shapes move their badge only.
AreaMark badgeDragged(const AreaMark& mark, QPointF spot, QPointF point, QSizeF area);

} // namespace tolvan::PointMark
