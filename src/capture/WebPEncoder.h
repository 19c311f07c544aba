#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>

// Lossy WebP files through libwebp's one-call RGBA encoder. Stateless and
// safe on any thread.
namespace tolvan::WebPEncoder {

enum class Failure {
    badImage,     // no RGBA bitmap of the image could be made: empty, or a side beyond 16383 pixels
    encodeFailed, // libwebp returned no file
};

// "badImage" or "encodeFailed", for log lines.
QString caseName(Failure failure);

// The largest side a WebP file can hold.
inline constexpr int maxSide = 16383;

// The image as a lossy WebP file at that quality (clamped to 0–100). The
// encoder is given straight (not premultiplied) RGBA, so translucent pixels
// keep their colour.
std::expected<QByteArray, Failure> encode(const QImage& image, int quality);

} // namespace tolvan::WebPEncoder
