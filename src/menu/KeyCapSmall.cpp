#include "menu/KeyCapSmall.h"

#include "menu/MenuLook.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tolvan {

KeyCapSmall::KeyCapSmall(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCapSmall::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize KeyCapSmall::sizeHint() const
{
    const QFontMetrics metrics(MenuLook::font(11, QFont::DemiBold));
    return {std::max(minimumSide, metrics.horizontalAdvance(m_symbol) + 10),
            std::max(minimumSide, metrics.height() + 4)};
}

void KeyCapSmall::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QPainterPath cap;
    cap.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(cap, MenuLook::background(pal));
    // The border lies inside the shape.
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    p.setPen(QPen(MenuLook::primary(pal, 0.16), 1));
    p.drawPath(edge);
    p.setFont(MenuLook::font(11, QFont::DemiBold));
    p.setPen(MenuLook::primary(pal));
    p.drawText(rect(), Qt::AlignCenter, m_symbol);
}

} // namespace tolvan
