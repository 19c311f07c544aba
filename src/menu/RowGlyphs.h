#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Small marks the rows draw themselves, in the text's colour.
namespace tolvan::RowGlyphs {

// The disclosure chevron pointing right, centred in `box`, about 10 px high.
void chevronRight(QPainter& painter, const QRectF& box, const QColor& colour);

} // namespace tolvan::RowGlyphs
