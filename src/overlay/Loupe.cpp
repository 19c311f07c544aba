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

QPointF place(QPointF point, const QRectF& bounds)
{
    double x = point.x() + offset;
    if (x + width > bounds.right() - edgeMargin)
        x = point.x() - offset - width;
    double y = point.y() + offset;
    if (y + height > bounds.bottom() - edgeMargin)
        y = point.y() - offset - height;
    return QPointF(std::max(x, bounds.left() + edgeMargin), std::max(y, bounds.top() + edgeMargin));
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
