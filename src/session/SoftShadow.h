#pragma once

#include "session/MarkStyle.h"

#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

// Drop shadows for QPainter, which has none of its own: what a drawing
// covers is painted into an alpha mask just big enough for it, the mask is
// blurred, tinted and laid under the drawing.
namespace tolvan::SoftShadow {

// Calls paint twice: once into the mask (only coverage counts there), once
// into the painter. bounds covers everything paint draws, in the painter's
// user coordinates; the mask is that rectangle grown by the blur.
// Shadows are cast onto the painter's device only (parts beyond it are cut).
void paint(QPainter& painter, const MarkStyle::Shadow& shadow, const QRectF& bounds,
           const std::function<void(QPainter&)>& draw);

// A Gaussian-like blur (three box passes each way) of 8-bit coverage values,
// row by row, with everything outside taken as empty.
void blur(std::vector<uchar>& coverage, int width, int height, qreal sigma);

} // namespace tolvan::SoftShadow
