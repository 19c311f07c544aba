#include "menu/MenuLook.h"

#include "ui/TextFit.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace tolvan::MenuLook {

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor primary(const QPalette& palette, double opacity)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(float(opacity));
    return c;
}

QColor secondary(const QPalette& palette)
{
    // The desktop's secondary text blends the text into the background; a
    // fixed share keeps it readable in both themes.
    return primary(palette, isDark(palette) ? 0.6 : 0.58);
}

QColor accent(const QPalette& palette)
{
    QColor c = palette.color(QPalette::Highlight);
    // Some themes pick a highlight too close to the window colour for text.
    if (std::abs(c.lightnessF() - palette.color(QPalette::Window).lightnessF()) < 0.25)
        c = isDark(palette) ? QColor(120, 170, 255) : QColor(0, 100, 210);
    return c;
}

QColor warning(const QPalette& palette)
{
    return isDark(palette) ? QColor(255, 159, 10) : QColor(201, 100, 0);
}

QColor background(const QPalette& palette)
{
    return palette.color(QPalette::Window);
}

QString oneLine(const QString& text)
{
    return TextFit::oneLine(text);
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

} // namespace tolvan::MenuLook
