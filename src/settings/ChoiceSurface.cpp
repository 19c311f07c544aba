#include "settings/ChoiceSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace tolvan {

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

void choiceSurface(QPainter& painter, const QRectF& rect, double radius, bool selected, const QPalette& palette)
{
    const QColor accent = palette.color(QPalette::Highlight);
    const QColor primary = palette.color(QPalette::WindowText);
    const double width = selected ? 2 : 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected ? withAlpha(accent, 0.1) : withAlpha(primary, 0.035));
    painter.drawPath(rounded(rect, radius));
    // Inset by half the line, so the stroke stays inside the outline.
    const double half = width / 2;
    QPen pen(selected ? accent : withAlpha(primary, 0.09), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

} // namespace tolvan
