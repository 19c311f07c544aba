#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>

// Reads the X Window Dump files that xwd writes: version 7, ZPixmap, true
// colour of 16, 24 or 32 bits per pixel in either byte order. Every header
// field is checked against the file's length before a pixel is read, and
// the image size is capped, so a hostile file gives an error, not a crash or
// a huge allocation. Pure; any thread.
namespace tolvan::XwdReader {

// Images larger than this many pixels are refused.
inline constexpr qint64 maxPixels = qint64(16384) * 16384;
// Files longer than this are not read.
inline constexpr qint64 maxFileBytes = qint64(1) << 30;

// The picture as Format_RGB32, or why it cannot be read.
std::expected<QImage, QString> read(const QByteArray& data);
// The same for a file.
std::expected<QImage, QString> readFile(const QString& path);

} // namespace tolvan::XwdReader
