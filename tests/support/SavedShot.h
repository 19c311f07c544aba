#pragma once

// Reading back what the program saved: a shot's file, its WebP pixels, and
// how much of a place in it is painted over.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <webp/decode.h>

namespace tolvan::test {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QImage decodeWebP(const QByteArray& bytes)
{
    int width = 0, height = 0;
    uint8_t* pixels =
        WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &width, &height);
    if (!pixels)
        return {};
    QImage image = QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(pixels);
    return image;
}

// The share of nearly black pixels in `rect` of `image`: a painted-over
// secret is black throughout, dark text on a light ground only in its strokes.
inline double darkShare(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return 0;
    qint64 dark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 50;
    return double(dark) / double(qint64(inside.width()) * inside.height());
}

} // namespace tolvan::test
