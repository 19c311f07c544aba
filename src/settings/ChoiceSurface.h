#pragma once

#include <QRectF>

class QPainter;
class QPalette;

namespace tolvan {

// The background and border of a selectable card: a faint fill and a thin
// border when not chosen, the accent colour when chosen. The border lies
// wholly inside `rect`, so choosing a card never changes its size. Nothing
// here reacts to the pointer; the caller handles clicks.
void choiceSurface(QPainter& painter, const QRectF& rect, double radius, bool selected, const QPalette& palette);

} // namespace tolvan
