#include "settings/SettingsGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvan::SettingsGlyphs {

void checkCircle(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(rect);
    // The tick as a stroked path taken out of the disc, so it shows whatever
    // lies behind, as the symbol does.
    const double s = rect.width();
    QPainterPath tick;
    tick.moveTo(rect.left() + 0.28 * s, rect.top() + 0.52 * s);
    tick.lineTo(rect.left() + 0.44 * s, rect.top() + 0.67 * s);
    tick.lineTo(rect.left() + 0.72 * s, rect.top() + 0.36 * s);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1.5, 0.12 * s));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(circle.subtracted(stroker.createStroke(tick)), colour);
    painter.restore();
}

void ring(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rect.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.restore();
}

} // namespace tolvan::SettingsGlyphs
