#include "overlay/PointMark.h"

#include "overlay/OverlayMetrics.h"
#include "session/MarkStyle.h"

#include <cmath>

namespace tolvan::PointMark {

AreaMark placed(int number, QPointF point, QSizeF area)
{
    AreaMark mark(number, AreaMark::Shape::point());
    mark.badge = MarkStyle::clamp(point, QRectF(QPointF(0, 0), area), 1);
    return mark;
}

AreaMark badgeDragged(const AreaMark& mark, QPointF spot, QPointF point, QSizeF area)
{
    AreaMark moved = mark;
    moved.badge = MarkStyle::clamp(point, QRectF(QPointF(0, 0), area), 1);
    if (moved.shape.kind() == AreaMark::Shape::Kind::point) {
        const double length = std::hypot(moved.badge.x() - spot.x(), moved.badge.y() - spot.y());
        if (length >= OverlayMetrics::minimumArrowLength)
            moved.tip = spot;
        else
            moved.tip.reset();
    }
    return moved;
}

} // namespace tolvan::PointMark
