#include "capture/WebPEncoder.h"

#include <QColorSpace>

#include <webp/encode.h>
#include <webp/types.h>

#include <algorithm>

namespace tolvan::WebPEncoder {

QString caseName(Failure failure)
{
    switch (failure) {
    case Failure::badImage: return QStringLiteral("badImage");
    case Failure::encodeFailed: return QStringLiteral("encodeFailed");
    }
    return QString();
}

std::expected<QByteArray, Failure> encode(const QImage& image, int quality)
{
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return std::unexpected(Failure::badImage);

    // libwebp wants straight alpha: handing it premultiplied pixels would
    // darken every translucent pixel toward black.
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // A WebP file carries no colour profile: its pixels are read as sRGB.
    const QColorSpace space = rgba.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        rgba.convertToColorSpace(QColorSpace::SRgb);
    if (rgba.isNull())
        return std::unexpected(Failure::badImage);

    uint8_t* output = nullptr;
    const size_t size = WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                       static_cast<int>(rgba.bytesPerLine()),
                                       static_cast<float>(std::clamp(quality, 0, 100)), &output);
    if (size == 0 || !output) {
        WebPFree(output);
        return std::unexpected(Failure::encodeFailed);
    }
    QByteArray data(reinterpret_cast<const char*>(output), static_cast<qsizetype>(size));
    WebPFree(output);
    return data;
}

} // namespace tolvan::WebPEncoder
