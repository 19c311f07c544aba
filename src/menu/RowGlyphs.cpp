#include "menu/RowGlyphs.h"

#include <QPainter>
#include <QPolygonF>

namespace tolvan::RowGlyphs {

void chevronRight(QPainter& painter, const QRectF& box, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF c = box.center();
    painter.drawPolyline(QPolygonF{c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)});
    painter.restore();
}

} // namespace tolvan::RowGlyphs
