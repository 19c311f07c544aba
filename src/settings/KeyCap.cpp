#include "settings/KeyCap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tolvan {

namespace {

constexpr int keyWidth = 50;
constexpr int keyHeight = 42;

QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

KeyCap::KeyCap(const QString& symbol, const QString& caption, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_caption(caption)
{
    setFixedSize(keyWidth, keyHeight);
    setAccessibleName(caption.isEmpty() ? symbol : symbol + QLatin1Char(' ') + caption);
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    // The key stands on a hard one-point lower edge.
    const QRectF key(0.5, 0.5, keyWidth - 1, keyHeight - 2);
    QPainterPath shadow;
    shadow.addRoundedRect(key.translated(0, 1), 8, 8);
    p.fillPath(shadow, faded(primary, 0.12));
    QPainterPath shape;
    shape.addRoundedRect(key, 8, 8);
    p.fillPath(shape, palette().color(QPalette::Window));
    p.setPen(QPen(faded(primary, 0.16), 1));
    p.drawPath(shape);

    const double room = key.width() - 6;
    // A word ("Super", "Shift") shrinks until it fits the cap, down to 11 px.
    QFont symbolFont = font();
    symbolFont.setPixelSize(16);
    while (symbolFont.pixelSize() > 11 && QFontMetricsF(symbolFont).horizontalAdvance(m_symbol) > room)
        symbolFont.setPixelSize(symbolFont.pixelSize() - 1);
    QFont captionFont = font();
    captionFont.setPixelSize(9);
    const QFontMetricsF top(symbolFont);
    const QFontMetricsF bottom(captionFont);
    const bool hasCaption = !m_caption.isEmpty();
    const double stack = top.height() + (hasCaption ? 1 + bottom.height() : 0);
    double y = key.top() + (key.height() - stack) / 2;
    p.setFont(symbolFont);
    p.setPen(primary);
    p.drawText(QRectF(key.left() + 3, y, room, top.height()), Qt::AlignCenter,
               top.elidedText(m_symbol, Qt::ElideRight, room));
    if (hasCaption) {
        y += top.height() + 1;
        p.setFont(captionFont);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRectF(key.left() + 3, y, room, bottom.height()), Qt::AlignCenter,
                   bottom.elidedText(m_caption, Qt::ElideRight, room));
    }
}

} // namespace tolvan
