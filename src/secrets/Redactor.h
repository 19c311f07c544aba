#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

// Paints opaque black over rectangles of an image: the secrets chosen for
// hiding and the covers the user drew. Pure; any thread.
namespace tolvan::Redactor {

// A painted copy of the image, with an alpha channel and the image's pixel
// size; rectangles are in its pixels (origin top-left, y down), fractional
// edges covered in proportion, parts outside the image ignored. No
// rectangles: the very same image, uncopied. None when no copy can be drawn.
std::optional<QImage> paint(const QImage& image, const QList<QRectF>& rects);

} // namespace tolvan::Redactor
