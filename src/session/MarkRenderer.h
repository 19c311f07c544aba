#pragma once

#include "session/AreaMark.h"

#include <QImage>
#include <QList>

// Burns marks into a copy of a picture.
namespace tolvan::MarkRenderer {

// A copy of the image with the marks drawn in, or the image itself when
// there are no marks. pointScale maps the marks' points to image pixels;
// outputScale (at most 1) is how much the caller shrinks the result later:
// marks are drawn large enough that a badge still measures 28 pixels then.
// An image that cannot be copied for drawing (null, empty, out of memory)
// comes back unmarked, and the loss is logged.
QImage render(const QList<AreaMark>& marks, const QImage& image, double pointScale, double outputScale);

// max(pointScale, 28 / (24 × max(outputScale, 0.01))).
double unit(double pointScale, double outputScale);

} // namespace tolvan::MarkRenderer
