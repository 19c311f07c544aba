/*
 * Paints the island glyph in a fixed 44 × 22 widget. It draws a faint 6 px band for the screen
 * edge, a black 34 × 15 shape centred at the top, and three violet dots across its middle.
 * notchRect places the shape from the widget width, and dotRects derives the dots from it, so
 * painting and callers of dotRects agree.
 */
#include "settings/WelcomeNotchGlyph.h"

#include "island/Notch.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvan::welcome {

namespace {

constexpr double dotSize = 3;
constexpr double dotGap = 2.5;

} // namespace

NotchGlyph::NotchGlyph(QWidget* parent) : QWidget(parent)
{
    // Fixed at the size hint, so a layout never stretches it and notchRect's centring always works
    // from a 44 px width.
    setFixedSize(sizeHint());
}

QRectF NotchGlyph::notchRect() const
{
    return {(width() - 34) / 2.0, 0, 34, 15};
}

QList<QRectF> NotchGlyph::dotRects() const
{
    const QRectF notch = notchRect();
    // Row width is 3·3 + 2·2.5 = 14. The notch spans x 5 to 39 with centre (22, 7.5), so the dots
    // start at x 15, 20.5 and 26, each from y 6 to 9.
    const double row = 3 * dotSize + 2 * dotGap;
    double x = notch.center().x() - row / 2;
    QList<QRectF> dots;
    for (int i = 0; i < 3; ++i) {
        dots.append(QRectF(x, notch.center().y() - dotSize / 2, dotSize, dotSize));
        x += dotSize + dotGap;
    }
    return dots;
}

void NotchGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.12f);
    QPainterPath screen;
    screen.addRoundedRect(QRectF(0, 0, width(), 6), 3, 3);
    p.fillPath(screen, edge);

    // Square at the top, round at the bottom: it hangs from the edge.
    const QRectF notch = notchRect();
    const double r = 7;
    QPainterPath island;
    island.moveTo(notch.topLeft());
    island.lineTo(notch.topRight());
    island.lineTo(notch.right(), notch.bottom() - r);
    island.arcTo(QRectF(notch.right() - 2 * r, notch.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    island.lineTo(notch.left() + r, notch.bottom());
    island.arcTo(QRectF(notch.left(), notch.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    island.closeSubpath();
    p.fillPath(island, Qt::black);
    p.setPen(Qt::NoPen);
    p.setBrush(Notch::violet());
    for (const QRectF& dot : dotRects())
        p.drawEllipse(dot);
}

} // namespace tolvan::welcome
