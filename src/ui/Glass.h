#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The dark glass that cards and pills are made of: a rounded, mostly opaque
// dark fill with a white hairline edge at 0.14 drawn inside the shape, so a
// clip to the shape keeps all of it.
namespace tolvan::Glass {

struct Look {
    QColor fill;
    qreal edgeWidth = 1;
};

// The card of the toasts and of the panels shown away from the notch:
// 0.08 grey at 0.92 with a 0.5 edge.
Look card();
// The pill floating over the selection overlay: (22, 22, 26) at 0.82 with a
// 1 edge.
Look pill();

// Paints `look` into `rect` with corners of `radius`; leaves the painter's
// state as it found it.
void paint(QPainter& painter, const QRectF& rect, qreal radius, const Look& look);

} // namespace tolvan::Glass
