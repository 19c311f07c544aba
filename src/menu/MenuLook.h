#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPalette;
class QPainter;
class QRectF;

// The menu's type and colours, from the desktop's palette: one place for
// "system font N" (a pixel size) and the semantic colours the rows use.
namespace tolvan::MenuLook {

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

QColor primary(const QPalette& palette, double opacity = 1);
QColor secondary(const QPalette& palette);
QColor accent(const QPalette& palette);
QColor warning(const QPalette& palette); // the orange of error texts
QColor background(const QPalette& palette);
bool isDark(const QPalette& palette);

// A value shown on one line: line and paragraph breaks and tabs become
// spaces, so a name from elsewhere cannot stretch a row.
QString oneLine(const QString& text);

// Fills a rounded rectangle with the primary colour at `opacity`.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour);

} // namespace tolvan::MenuLook
