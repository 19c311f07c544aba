#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

namespace tolvan {

// The tray icon's picture: the plain artwork, or the artwork with an update
// dot (top right) and a ring while the speech model loads (bottom right).
// Pure functions of their inputs; y points down.
namespace MenuIcon {

// The ink of the artwork and of its marks.
inline const QColor ink{0x20, 0x20, 0x20};

// The plain artwork: a camera-like frame, `size` device-independent pixels
// square, drawn at `devicePixelRatio`.
QImage base(int size, qreal devicePixelRatio = 1.0);

// The mark size for an icon `height` high: max(0.36 × height, 4).
qreal markSize(qreal height);

// The square of the update dot and the square of the preparing ring, for an
// icon of `size` (device-independent).
QRectF dotSquare(QSizeF size);
QRectF ringSquare(QSizeF size);

// The label: `base` unchanged when neither mark is due; otherwise a copy of
// the same size with the marks. `waiting`: an update waits to be installed.
// `preparing`: the speech model is loading (base at 0.45 opacity, a
// transparent hole and a ring).
QImage draw(const QImage& base, bool waiting, bool preparing, const QColor& color = ink);

} // namespace MenuIcon

} // namespace tolvan
