#include "overlay/CoverGesture.h"

#include "session/MarkStyle.h"

namespace tolvan {

std::optional<DrawnShape> CoverGesture::preview(const ShapeStroke& stroke, QSizeF area, int) const
{
    const QRectF frame =
        MarkStyle::shapeRect(stroke.from, stroke.to, false).normalized().intersected(QRectF(QPointF(0, 0), area));
    if (frame.isEmpty())
        return std::nullopt;
    return DrawnShape{std::nullopt, frame};
}

std::optional<DrawnShape> CoverGesture::finish(const ShapeStroke& stroke, QSizeF area, int) const
{
    // Covers hide whatever the user framed; squaring would hide more or less.
    const std::optional<QRectF> frame = draggedFrame(stroke, area, false);
    if (!frame)
        return std::nullopt;
    return DrawnShape{std::nullopt, *frame};
}

QString CoverGesture::logLine(const DrawnShape&, int areaNumber) const
{
    return QStringLiteral("cover on area %1").arg(areaNumber);
}

} // namespace tolvan
