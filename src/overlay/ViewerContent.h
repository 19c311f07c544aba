#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// Finds the picture an image viewer shows inside its window: the bright
// region around a point that stands out from the window's background.
// Region, point and result are in pixels of the image. Pure; any thread.
namespace tolvan::ViewerContent {

// The image scaled smoothly to width × height, one value in 0…1 per cell
// (0.2126 R + 0.7152 G + 0.0722 B), rows from the top; none when the bitmap
// cannot be made.
std::optional<QList<float>> luminance(const QImage& image, int width, int height);

// The picture around `point` inside `region`; none when there is none.
std::optional<QRectF> find(const QImage& image, const QRectF& region, QPointF point);

} // namespace tolvan::ViewerContent
