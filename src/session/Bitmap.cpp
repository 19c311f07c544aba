#include "session/Bitmap.h"

#include <QColorSpace>

#include <cmath>

namespace tolvan::Bitmap {

namespace {
// QPainter's raster engine works in 16.16 fixed point internally; pictures
// beyond this would also take gigabytes.
constexpr int maxSide = 32767;
constexpr qint64 maxPixels = qint64(1) << 28;
} // namespace

std::optional<QImage> make(QSize size, const QColor& fill)
{
    if (size.width() <= 0 || size.height() <= 0 || size.width() > maxSide || size.height() > maxSide
        || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(fill);
    return image;
}

std::optional<int> rounded(double value)
{
    const double whole = std::round(value); // halves away from zero
    if (!std::isfinite(whole) || whole < -2147483648.0 || whole > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(whole);
}

} // namespace tolvan::Bitmap
