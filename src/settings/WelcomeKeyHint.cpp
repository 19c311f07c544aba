#include "settings/WelcomeKeyHint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvan::welcome {

KeyHint::KeyHint(const QString& symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyHint::capFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize KeyHint::sizeHint() const
{
    const QFontMetrics metrics(capFont());
    return {std::max(26, metrics.horizontalAdvance(m_symbol) + 12), std::max(26, metrics.height() + 6)};
}

void KeyHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.16f);
    p.fillPath(shape, palette().color(QPalette::Window));
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    p.setFont(capFont());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, m_symbol);
}

} // namespace tolvan::welcome
