#include "ui/Glass.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvan::Glass {

Look card()
{
    return {QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.92f), 0.5};
}

Look pill()
{
    QColor fill = QColor::fromRgb(22, 22, 26);
    fill.setAlphaF(0.82f);
    return {fill, 1};
}

void paint(QPainter& painter, const QRectF& rect, qreal radius, const Look& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, look.fill);
    const qreal inset = look.edgeWidth / 2;
    const qreal inner = std::max(radius - inset, qreal(0));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), look.edgeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), inner, inner);
    painter.restore();
}

} // namespace tolvan::Glass
