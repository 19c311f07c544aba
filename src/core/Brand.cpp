#include "core/Brand.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvan::Brand {
namespace {

QColor rgba(int red, int green, int blue, double alpha = 1.0)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor text() { return rgba(238, 235, 250); }
QColor muted() { return rgba(167, 163, 191); }
QColor dim() { return rgba(109, 105, 135); }
QColor violet() { return rgba(139, 125, 255); }
QColor ember() { return rgba(255, 155, 87); }
QColor ink() { return rgba(12, 11, 17); }
QColor error() { return rgba(255, 138, 128); }
QColor capFill() { return rgba(196, 186, 255, 0.1); }
QColor capEdge() { return rgba(196, 186, 255, 0.24); }
QColor hover() { return rgba(139, 125, 255, 0.18); }
QColor violetTint() { return rgba(139, 125, 255, 0.16); }
QColor emberTint() { return rgba(255, 155, 87, 0.13); }
QColor errorTint() { return rgba(255, 59, 48, 0.18); }
QColor panel() { return rgba(13, 12, 20, 0.97); }
QColor panelEdge() { return rgba(196, 186, 255, 0.22); }

void drawCheck(QPainter& painter, QPointF center)
{
    const qreal x = center.x();
    const qreal y = center.y();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(violetTint());
    painter.drawEllipse(QRectF(x - 10, y - 10, 20, 20));

    QPainterPath tick(QPointF(x - 4.5, y + 0.5));
    tick.lineTo(x - 1.5, y + 3.5);
    tick.lineTo(x + 4.5, y - 3.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(violet(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.restore();
}

} // namespace tolvan::Brand
