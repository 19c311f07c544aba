#pragma once

#include <QImage>
#include <QSize>

#include <optional>

class QThreadPool;

// Separable Lanczos-3 resampling of our own. Colours are filtered
// premultiplied, so transparent pixels never bleed their hidden colour into
// their neighbours.
namespace tolvan::LanczosScaler {

// The image resampled to exactly that size. An image without alpha comes
// back as Format_RGB32, one with alpha as Format_ARGB32_Premultiplied. The
// rows are shared out over the pool's threads, the calling thread working
// too; without a pool everything runs on the calling thread. None for an
// empty image or size, or when the result cannot be allocated.
std::optional<QImage> scale(const QImage& image, QSize size, QThreadPool* pool = nullptr);

} // namespace tolvan::LanczosScaler
