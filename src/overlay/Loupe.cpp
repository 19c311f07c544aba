#include "overlay/Loupe.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tolvan::Loupe {

Sample sample(QPointF point, double pixelScale, QSize image)
{
    Sample s;
    s.pixel = QPoint(int(std::floor(point.x() * pixelScale)), int(std::floor(point.y() * pixelScale)));
    const int half = span / 2;
    const QRect square(s.pixel.x() - half, s.pixel.y() - half, span, span);
    const QRect inside = square.intersected(QRect(QPoint(0, 0), image));
    if (inside.isEmpty())
        return s;
    s.source = inside;
    s.target = QRectF((inside.x() - square.x()) * zoom, (inside.y() - square.y()) * zoom, inside.width() * zoom,
                      inside.height() * zoom);
    return s;
}

QPointF place(QPointF point, const QRectF& bounds, const QList<QRectF>& keepClear)
{
    const double right = point.x() + offset, left = point.x() - offset - width;
    const double below = point.y() + offset, above = point.y() - offset - height;
    const bool rightFits = right + width <= bounds.right() - edgeMargin;
    const bool belowFits = below + height <= bounds.bottom() - edgeMargin;
    const auto at = [&](double x, double y) {
        return QPointF(std::max(x, bounds.left() + edgeMargin), std::max(y, bounds.top() + edgeMargin));
    };
    const QPointF usual = at(rightFits ? right : left, belowFits ? below : above);
    const auto clear = [&](QPointF corner) {
        // A point wider: the view sits on whole points.
        const QRectF loupe = QRectF(corner, QSizeF(width, height)).adjusted(-1, -1, 1, 1);
        for (const QRectF& r : keepClear)
            if (!r.isEmpty() && loupe.intersects(r))
                return false;
        return true;
    };
    if (clear(usual))
        return usual;
    // Over a control the user reads (the tool strip, the note card, the
    // hint): the other side of the pointer, first up or down (the strip
    // and the card are wide and low), then left or right, then both.
    const double x = rightFits ? right : left, y = belowFits ? below : above;
    const double otherX = rightFits ? left : right, otherY = belowFits ? above : below;
    const auto fits = [&](double ox, double oy) {
        return ox >= bounds.left() + edgeMargin && ox + width <= bounds.right() - edgeMargin
            && oy >= bounds.top() + edgeMargin && oy + height <= bounds.bottom() - edgeMargin;
    };
    for (const QPointF& corner : {QPointF(x, otherY), QPointF(otherX, y), QPointF(otherX, otherY)})
        if (fits(corner.x(), corner.y()) && clear(corner))
            return corner;
    return usual;
}

QString label(QPoint pixel)
{
    return QCoreApplication::translate("Loupe", "x %1  y %2").arg(pixel.x()).arg(pixel.y());
}

bool hidden(const Situation& situation)
{
    if (!situation.pointer || situation.markHeld || situation.chipHeld)
        return true;
    // Dragging a handle resizes: the loupe helps to end on a pixel. Moving
    // or dragging a tip covers what is moved.
    if (situation.editHeld && *situation.editHeld != EditGrip::Kind::handle)
        return true;
    for (const QRectF& control : situation.controls) {
        const QRectF near =
            control.adjusted(-controlReach, -controlReach, controlReach, controlReach);
        if (near.contains(*situation.pointer))
            return true;
    }
    return situation.islandOpen;
}

} // namespace tolvan::Loupe
