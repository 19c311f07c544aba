#pragma once

#include "session/AreaMark.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

// The one look of marks (red strokes on a white, shadowed underlay, round red
// badges) and the geometry the overlay uses while the user draws them.
namespace tolvan::MarkStyle {

// sRGB (1.0, 0.23, 0.19).
QColor red();

// A soft shadow under what is drawn: colour (with its opacity), blur radius
// and offset, in the painter's user units.
struct Shadow {
    QColor color;
    qreal blur = 0;
    QPointF offset;
};

// The house shadow of marks: black at 45 %, blur 3 units, no offset.
Shadow shadow(qreal unit);

// The rectangle dragged from start to end; with square, both sides take the
// longer one, each keeping its direction.
QRectF shapeRect(QPointF start, QPointF end, bool square);

// The point kept 13 units inside the rectangle, or its centre when the
// rectangle is not wider and higher than 26 units.
QPointF clamp(QPointF point, const QRectF& rect, qreal unit);

// The point of the polyline nearest to the given one (itself without points).
QPointF nearest(const QList<QPointF>& points, QPointF point);

// Ramer–Douglas–Peucker simplification. Works without recursion, so a line of
// any length is safe.
QList<QPointF> simplify(const QList<QPointF>& points, qreal tolerance);

// The smoothed path of a free-hand line.
QPainterPath smoothPath(const QList<QPointF>& points);

// Paints the marks in their own coordinates: shapes, then arrows, then
// badges, so every badge lies above every arrow and every arrow above every
// shape. unit scales every width, radius and font size.
void draw(QPainter& painter, const QList<AreaMark>& marks, qreal unit);

// One shape's outline (white underlay with the given shadow, red line).
void drawOutline(QPainter& painter, const AreaMark::Shape& shape, qreal unit, const Shadow& shadow);

} // namespace tolvan::MarkStyle
