#include "capture/WebPEncoder.h"

#include <QColorSpace>

#include <webp/encode.h>
#include <webp/types.h>

#include <QSysInfo>

#include <algorithm>
#include <optional>

namespace tolvan::WebPEncoder {

QString caseName(Failure failure)
{
    switch (failure) {
    case Failure::badImage: return QStringLiteral("badImage");
    case Failure::encodeFailed: return QStringLiteral("encodeFailed");
    }
    return QString();
}

namespace {

// Whether every pixel's alpha byte of a 32-bit image is 255.
bool opaqueBytes(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < 0xff000000u)
                return false;
    }
    return true;
}

// The file of an opaque sRGB Format_RGB32 or Format_ARGB32 image, encoded
// from its own pixels; none when the image has to be converted first. The
// bytes are those of the converted encode: the same pixels reach libwebp.
std::optional<QByteArray> encodeInPlace(const QImage& image, int quality)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return std::nullopt;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return std::nullopt;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        return std::nullopt;
    // RGB32 leaves its top byte unused, a conversion reads it as 255; and
    // a translucent ARGB32 picture takes the converted road.
    if (!opaqueBytes(image))
        return std::nullopt;
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeBGRA(image.constBits(), image.width(), image.height(),
                                       static_cast<int>(image.bytesPerLine()),
                                       static_cast<float>(std::clamp(quality, 0, 100)), &output);
    if (size == 0 || !output) {
        WebPFree(output);
        return std::nullopt;
    }
    QByteArray data(reinterpret_cast<const char*>(output), static_cast<qsizetype>(size));
    WebPFree(output);
    return data;
}

} // namespace

std::expected<QByteArray, Failure> encode(const QImage& image, int quality)
{
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return std::unexpected(Failure::badImage);

    // A shot's area is opaque 32-bit pixels in the screen's colours: on a
    // little-endian machine they are BGRA bytes libwebp reads as they lie.
    // A converted copy of a scaled 4K area is some nine megabytes of fresh
    // memory written before the encode can begin.
    if (const std::optional<QByteArray> direct = encodeInPlace(image, quality))
        return *direct;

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
