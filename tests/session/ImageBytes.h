#pragma once

// An image's bytes in the formats the clipboard output is fed with.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <webp/encode.h>

namespace tolvan::test {

// The image as Qt writes it in `format` ("PNG", "JPEG" …).
inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The image as lossless WebP; it must be Format_RGBA8888.
inline QByteArray losslessWebP(const QImage& image)
{
    uint8_t* out = nullptr;
    const size_t size =
        WebPEncodeLosslessRGBA(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

} // namespace tolvan::test
