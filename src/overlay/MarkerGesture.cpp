/*
 * Turns a free-hand stroke into a line mark. preview shows the raw recorded points plus the
 * current position. finish clamps the points into the area, simplifies them and drops lines that
 * are too small. logLine reports the mark's number, the area and the point count.
 */
#include "overlay/MarkerGesture.h"

#include "overlay/OverlayMetrics.h"
#include "session/MarkStyle.h"

#include <cmath>

namespace tolvan {

std::optional<DrawnShape> MarkerGesture::preview(const ShapeStroke& stroke, QSizeF, int number) const
{
    // Neither clamped nor simplified, so the preview line can run beyond the area while dragging.
    QList<QPointF> points = stroke.path;
    points.append(stroke.to);
    return DrawnShape{AreaMark(number, AreaMark::Shape::line(points)), std::nullopt};
}

std::optional<DrawnShape> MarkerGesture::finish(const ShapeStroke& stroke, QSizeF area, int number) const
{
    QList<QPointF> points;
    points.reserve(stroke.path.size() + 1);
    for (const QPointF& point : stroke.path)
        points.append(inside(point, area));
    points.append(inside(stroke.to, area));
    // Points the tolerance deems redundant are dropped before the size check, so the check judges
    // the line that would be kept.
    const QList<QPointF> line = MarkStyle::simplify(points, OverlayMetrics::lineTolerance);
    const AreaMark::Shape shape = AreaMark::Shape::line(line);
    const std::optional<QRectF> bounds = shape.rect();
    // No bounds, or a diagonal under the minimum, makes no mark: a 3 × 4 box has a diagonal of 5.
    if (!bounds || std::hypot(bounds->width(), bounds->height()) < OverlayMetrics::minimumLineDiagonal)
        return std::nullopt;
    AreaMark mark(number, shape);
    // The badge is anchored at the line's first point and kept within the area.
    mark.badge = badgeInside(line.front(), area);
    return DrawnShape{mark, std::nullopt};
}

QString MarkerGesture::logLine(const DrawnShape& shape, int areaNumber) const
{
    // A shape without a mark logs number 0 and 0 points.
    const qsizetype points = shape.mark ? shape.mark->shape.points().size() : 0;
    return QStringLiteral("line %1 on area %2 (%3 points)")
        .arg(shape.mark ? shape.mark->number : 0)
        .arg(areaNumber)
        .arg(points);
}

} // namespace tolvan
