#pragma once

#include "session/Preset.h"

#include <QSizeF>

#include <optional>

// The image limits of the model families: how far a model shrinks an image
// before it reads it, and how many 28-pixel patches it then counts.
//
// Sizes are pixel sizes held as doubles. A side that is NaN, infinite or
// negative counts as 0, and every count saturates instead of overflowing, so
// no input reaches an undefined float-to-integer conversion.
namespace tolvan::TokenCounter {

// The size with every unusable side (NaN, infinite, negative) set to 0.
QSizeF sanitized(QSizeF size);

// A whole, non-negative count from a double: 0 below 1 or for NaN, at most 2^62.
qint64 saturatedCount(double value);

// max(1, ceil(w / 28)) × max(1, ceil(h / 28)).
qint64 patchCount(QSizeF size);

// The size a model of that tier reads an image at: capped on the long edge
// (the smaller of the tier's cap and maxLongEdge), then shrunk further until
// its patches fit the tier's limit. A side under 1 comes back unchanged.
QSizeF targetSize(QSizeF size, ModelTier tier, std::optional<int> maxLongEdge);

} // namespace tolvan::TokenCounter
