#include "overlay/ArrowGesture.h"

#include "overlay/OverlayMetrics.h"

#include <cmath>

namespace tolvan {

std::optional<DrawnShape> ArrowGesture::preview(const ShapeStroke& stroke, QSizeF, int number) const
{
    AreaMark mark(number, AreaMark::Shape::point());
    mark.badge = stroke.from;
    mark.tip = stroke.to;
    return DrawnShape{mark, std::nullopt};
}

std::optional<DrawnShape> ArrowGesture::finish(const ShapeStroke& stroke, QSizeF area, int number) const
{
    AreaMark mark(number, AreaMark::Shape::point());
    const QPointF badge = badgeInside(inside(stroke.from, area), area);
    const QPointF tip = inside(stroke.to, area);
    if (std::hypot(tip.x() - badge.x(), tip.y() - badge.y()) >= OverlayMetrics::minimumArrowLength) {
        mark.badge = badge;
        mark.tip = tip;
    } else {
        mark.badge = badgeInside(tip, area);
    }
    return DrawnShape{mark, std::nullopt};
}

QString ArrowGesture::logLine(const DrawnShape& shape, int areaNumber) const
{
    return QStringLiteral("arrow %1 on area %2").arg(shape.mark ? shape.mark->number : 0).arg(areaNumber);
}

} // namespace tolvan
