#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <optional>

namespace tolvan::Bitmap {

// An sRGB ARGB32 premultiplied image of that size filled with the colour
// (transparent unless given), or none when the size is empty or beyond what
// is sensible to allocate and paint (each side at most 32767, at most 2^28
// pixels).
std::optional<QImage> make(QSize size, const QColor& fill = Qt::transparent);

// Rounds to the nearest whole number, halves away from zero; values that are
// no number or out of int's range give none.
std::optional<int> rounded(double value);

} // namespace tolvan::Bitmap
