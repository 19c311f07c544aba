#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace tolvan::SettingsGlyphs {

// A filled circle with a check mark cut out of it, inside `rect`: the sign of
// a chosen card and of a granted permission.
void checkCircle(QPainter& painter, const QRectF& rect, const QColor& colour);
// An empty ring whose 1.5-wide line lies inside `rect`: a card not chosen.
void ring(QPainter& painter, const QRectF& rect, const QColor& colour);

} // namespace tolvan::SettingsGlyphs
