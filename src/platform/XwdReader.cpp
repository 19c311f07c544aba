/*
 * Decodes an X Window Dump held in memory into an opaque RGB32 QImage. read() loads the 25
 * big-endian header words and rejects any version, pixmap format, visual class, depth, size, mask
 * or colour count it does not handle. It then checks that the header, the colour table and every
 * scan line lie inside the buffer, and only after that allocates the image and converts each pixel
 * through one Channel per colour mask. readFile() limits the file's size and hands its bytes to
 * read().
 */
#include "platform/XwdReader.h"

#include <QFile>

#include <array>
#include <bit>

namespace tolvan::XwdReader {

namespace {

// The fixed header is 25 words of 4 bytes, so 100 bytes; Field names only the first 20, the ones
// read below.
constexpr int headerFields = 25;
constexpr qint64 headerBytes = headerFields * 4;
constexpr quint32 zPixmap = 2;
constexpr quint32 trueColor = 4;
constexpr quint32 directColor = 5;
// The colour table is skipped over, never read, because only true and direct colour visuals are
// accepted.
constexpr qint64 colorBytes = 12; // pixel, red, green, blue, flags, pad

// Indices into the header array, in the order the words appear in the file.
enum Field {
    headerSize,
    fileVersion,
    pixmapFormat,
    pixmapDepth,
    pixmapWidth,
    pixmapHeight,
    xOffset,
    byteOrder,
    bitmapUnit,
    bitmapBitOrder,
    bitmapPad,
    bitsPerPixel,
    bytesPerLine,
    visualClass,
    redMask,
    greenMask,
    blueMask,
    bitsPerRgb,
    colormapEntries,
    nColors,
};

// Header words are always read most significant byte first; the file's byteOrder field is applied
// only to the pixel bytes below.
quint32 bigEndian(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The 8-bit value of the masked channel of a pixel.
struct Channel {
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;

    // shift is the number of zero bits below the mask and max the mask moved down to bit 0: the
    // mask 0xF800 gives shift 11 and max 31. A Channel is only built from a mask that contiguous()
    // accepted, so the mask is never zero here.
    explicit Channel(quint32 m)
        : mask(m)
        , shift(std::countr_zero(m))
        , max(m >> std::countr_zero(m))
    {
    }
    int of(quint32 pixel) const
    {
        const quint32 value = (pixel & mask) >> shift;
        // Scales the channel to 0..255, rounding to nearest: with max 31, the value 16 gives (4080
        // + 15) / 31 = 132. An 8-bit channel skips the division.
        return max == 255 ? int(value) : int((value * 255 + max / 2) / max);
    }
};

// With the low zeros shifted out, a run of ones has the form 2^k - 1, and adding 1 clears all of
// it: 0xFF00 becomes 0xFF and 0xFF & 0x100 is 0. The mask 0x0F0F stays 0x0F0F, and 0x0F0F & 0x0F10
// is 0x0F00, so it is refused.
bool contiguous(quint32 mask)
{
    if (mask == 0)
        return false;
    const quint32 shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

QString error(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

std::expected<QImage, QString> read(const QByteArray& data)
{
    const qint64 size = data.size();
    // Every header word must be present before any of them is read.
    if (size < headerBytes)
        return std::unexpected(error("file shorter than an XWD header"));
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    std::array<quint32, headerFields> h{};
    for (int i = 0; i < headerFields; ++i)
        h[size_t(i)] = bigEndian(bytes + 4 * i);

    if (h[fileVersion] != 7)
        return std::unexpected(QStringLiteral("unsupported XWD version %1").arg(h[fileVersion]));
    // The pixel data's offset is built from this value, so it must cover at least the fixed words
    // and must not pass the end of the buffer.
    if (h[headerSize] < headerBytes || h[headerSize] > size)
        return std::unexpected(error("header size outside the file"));
    if (h[pixmapFormat] != zPixmap)
        return std::unexpected(QStringLiteral("unsupported pixmap format %1").arg(h[pixmapFormat]));
    if (h[visualClass] != trueColor && h[visualClass] != directColor)
        return std::unexpected(QStringLiteral("unsupported visual class %1").arg(h[visualClass]));
    const quint32 bpp = h[bitsPerPixel];
    if (bpp != 16 && bpp != 24 && bpp != 32)
        return std::unexpected(QStringLiteral("unsupported %1 bits per pixel").arg(bpp));
    // 0 means least significant byte first and 1 most significant first, as used at the pixel
    // loop.
    if (h[byteOrder] > 1)
        return std::unexpected(error("bad byte order"));
    const qint64 width = h[pixmapWidth];
    const qint64 height = h[pixmapHeight];
    if (width == 0 || height == 0)
        return std::unexpected(error("empty image"));
    // Width and height are held in qint64, so their product cannot overflow before it is compared
    // with maxPixels.
    if (width > 32767 || height > 32767 || width * height > maxPixels)
        return std::unexpected(QStringLiteral("image too large: %1x%2").arg(width).arg(height));
    const qint64 lineBytes = h[bytesPerLine];
    const qint64 pixelBytes = bpp / 8;
    // A line may carry padding, but it must hold a full row: 100 pixels at 32 bits need at least
    // 400 bytes.
    if (lineBytes < width * pixelBytes)
        return std::unexpected(error("lines shorter than the image is wide"));
    if (!contiguous(h[redMask]) || !contiguous(h[greenMask]) || !contiguous(h[blueMask]))
        return std::unexpected(error("bad colour masks"));
    if (h[nColors] > 65536)
        return std::unexpected(error("too many colours"));

    // The pixels follow the header and nColors entries of 12 bytes each; with at most 65536
    // entries the table adds no more than 786432 bytes. lineBytes * height stays far inside qint64
    // because height is at most 32767.
    const qint64 pixelsStart = qint64(h[headerSize]) + qint64(h[nColors]) * colorBytes;
    const qint64 needed = pixelsStart + lineBytes * height;
    if (needed > size)
        return std::unexpected(QStringLiteral("file cut short: %1 of %2 bytes").arg(size).arg(needed));

    // The image is allocated only after all checks pass; Qt returns a null image when it cannot
    // allocate the memory.
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return std::unexpected(error("out of memory"));
    const Channel red(h[redMask]);
    const Channel green(h[greenMask]);
    const Channel blue(h[blueMask]);
    const bool msbFirst = h[byteOrder] == 1;
    for (qint64 y = 0; y < height; ++y) {
        const uchar* line = bytes + pixelsStart + y * lineBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x) {
            const uchar* p = line + x * pixelBytes;
            quint32 pixel = 0;
            for (qint64 b = 0; b < pixelBytes; ++b) {
                // Assembles the pixel as an integer: with byteOrder 0, the 16-bit bytes 0x34 0x12
                // give 0x1234.
                const qint64 at = msbFirst ? b : pixelBytes - 1 - b;
                pixel = (pixel << 8) | p[at];
            }
            out[x] = qRgb(red.of(pixel), green.of(pixel), blue.of(pixel));
        }
    }
    return image;
}

std::expected<QImage, QString> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    // The size is checked before anything is read, and the read itself is also capped at
    // maxFileBytes.
    if (file.size() > maxFileBytes)
        return std::unexpected(error("file too large"));
    // A short read leaves fewer bytes, which read() then reports as a short header or a file cut
    // short.
    return read(file.read(maxFileBytes));
}

} // namespace tolvan::XwdReader
