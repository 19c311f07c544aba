#include "ui/KeyCap.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tolvan {

namespace {

QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The small key's type: the application's font, not the widget's, so a row
// that styles its own text leaves its keys alone.
QFont smallFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

KeyCap::KeyCap(const QString& symbol, const QString& caption, QWidget* parent)
    : QWidget(parent), m_size(Size::large), m_symbol(symbol), m_caption(caption)
{
    setFixedSize(largeWidth, largeHeight);
    setAccessibleName(caption.isEmpty() ? symbol : symbol + QLatin1Char(' ') + caption);
}

KeyCap::KeyCap(Size size, QWidget* parent)
    : QWidget(parent), m_size(size)
{
    if (size == Size::large)
        setFixedSize(largeWidth, largeHeight);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCap::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    if (m_size == Size::large)
        setAccessibleName(m_caption.isEmpty() ? symbol : symbol + QLatin1Char(' ') + m_caption);
    updateGeometry();
    update();
}

QSize KeyCap::sizeHint() const
{
    if (m_size == Size::large)
        return {largeWidth, largeHeight};
    const QFontMetrics metrics(smallFont());
    return {std::max(smallMinimumSide, metrics.horizontalAdvance(m_symbol) + 10),
            std::max(smallMinimumSide, metrics.height() + 4)};
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_size == Size::large)
        paintLarge(p);
    else
        paintSmall(p);
}

void KeyCap::paintLarge(QPainter& p)
{
    const QColor primary = palette().color(QPalette::WindowText);
    // The key stands on a hard one-point lower edge.
    const QRectF key(0.5, 0.5, largeWidth - 1, largeHeight - 2);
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

void KeyCap::paintSmall(QPainter& p)
{
    const QPalette& pal = palette();
    QPainterPath cap;
    cap.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(cap, pal.color(QPalette::Window));
    // The border lies inside the shape.
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    p.setPen(QPen(faded(pal.color(QPalette::WindowText), 0.16), 1));
    p.drawPath(edge);
    p.setFont(smallFont());
    p.setPen(faded(pal.color(QPalette::WindowText), 1));
    p.drawText(rect(), Qt::AlignCenter, m_symbol);
}

} // namespace tolvan
