#pragma once

#include <QRegion>

class QPainterPath;
class QRectF;
class QWidget;
class QWindow;

namespace tolvan {
class PanelShapes;
}

// The cut of a translucent window for a desktop without a compositor. There
// the clear pixels around rounded corners would show black, so the window's
// shape is cut to what it paints; with a compositor they blend, and a cut
// would only take off the antialiased edge.
namespace tolvan::PanelCut {

// The pixels inside `path`, as a window shape or a clip takes them.
QRegion region(const QPainterPath& path);
// The pixels inside a rectangle with corners of `radius`.
QRegion rounded(const QRectF& rect, qreal radius);

// The desktop's compositor check that apply() asks: the application hands
// the platform's once at start-up, tests hand their own. Kept by reference;
// while none is handed, apply() cuts as on a desktop without a compositor.
// Where the desktop tells when a compositor starts or stops, every window
// cut so far is cut or uncut again then.
void setShapes(PanelShapes& shapes);
// The handed shapes, for the panels that set input shapes of their own;
// none before one is handed.
PanelShapes* shapes();

// Cuts `window` to `painted` when no compositor runs and takes any cut off
// when one does. An empty `painted` shows nothing where the handed shapes
// can say so; the window's own mask then keeps one pixel rather than none,
// since an empty mask would show the whole window.
void apply(QWidget& window, const QRegion& painted);
void apply(QWindow& window, const QRegion& painted);

} // namespace tolvan::PanelCut
