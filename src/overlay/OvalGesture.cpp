/*
 * Turns a drag into an oval mark: preview shows the dragged frame clipped to the area, and finish
 * takes its frame from draggedFrame and keeps the badge inside the area.
 */
#include "overlay/OvalGesture.h"

#include "session/MarkStyle.h"

namespace tolvan {

std::optional<DrawnShape> OvalGesture::preview(const ShapeStroke& stroke, QSizeF area, int number) const
{
    // Normalized so that a drag up or left still has a positive size before the intersection; a
    // frame wholly outside the area shows nothing.
    const QRectF frame = MarkStyle::shapeRect(stroke.from, stroke.to, stroke.square)
                             .normalized()
                             .intersected(QRectF(QPointF(0, 0), area));
    if (frame.isEmpty())
        return std::nullopt;
    return DrawnShape{AreaMark(number, AreaMark::Shape::oval(frame)), std::nullopt};
}

std::optional<DrawnShape> OvalGesture::finish(const ShapeStroke& stroke, QSizeF area, int number) const
{
    const std::optional<QRectF> frame = draggedFrame(stroke, area, stroke.square);
    if (!frame)
        return std::nullopt;
    AreaMark mark(number, AreaMark::Shape::oval(*frame));
    // The badge where AreaMark put it is moved inside the area if it lies outside.
    mark.badge = badgeInside(mark.badge, area);
    return DrawnShape{mark, std::nullopt};
}

QString OvalGesture::logLine(const DrawnShape& shape, int areaNumber) const
{
    return QStringLiteral("oval %1 on area %2").arg(shape.mark ? shape.mark->number : 0).arg(areaNumber);
}

} // namespace tolvan
