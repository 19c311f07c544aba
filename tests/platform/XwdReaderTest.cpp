// X Window Dump files as xwd writes them, and ones no xwd would write.
#include "platform/XwdReader.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <array>

using namespace tolvan;

namespace {

// The 25 header fields of a dump, set by index; the refusal cases below change single fields by
// the same index.
struct Header {
    std::array<quint32, 25> f{};
    Header(quint32 width, quint32 height, quint32 bpp, bool msbFirst)
    {
        // The header size counts the 25 fields (100 bytes) plus the 8-byte window name written
        // after them.
        f[0] = 100 + 8; // a window name of 8 bytes follows
        f[1] = 7;
        f[2] = 2; // ZPixmap
        f[3] = 24;
        f[4] = width;
        f[5] = height;
        f[7] = msbFirst ? 1 : 0;
        f[8] = 32;
        f[10] = 32;
        f[11] = bpp;
        // Lines carry no padding: width 2 at 32 bits per pixel gives 8 bytes.
        f[12] = width * bpp / 8;
        f[13] = 4; // TrueColor
        // 16-bit pixels split 5-6-5 bits into red, green and blue.
        if (bpp == 16) {
            f[14] = 0xF800;
            f[15] = 0x07E0;
            f[16] = 0x001F;
        } else {
            f[14] = 0xFF0000;
            f[15] = 0x00FF00;
            f[16] = 0x0000FF;
        }
        f[17] = 8;
        f[18] = 256;
        f[19] = 2; // two colour entries, unused for true colour
    }
    QByteArray bytes(const QByteArray& pixels) const
    {
        QByteArray out;
        // The header is always big-endian; msbFirst only governs the pixel bytes.
        for (quint32 v : f) {
            const quint32 be = qToBigEndian(v);
            out.append(reinterpret_cast<const char*>(&be), 4);
        }
        out.append("window\0\0", 8);
        // Always 24 bytes, two entries of 12, so raising field 19 makes the header claim more
        // colours than the file holds.
        out.append(QByteArray(2 * 12, '\x7f')); // two colour entries, whatever the header says
        out.append(pixels);
        return out;
    }
};

// Two pixels, red then blue, in the header's format and byte order.
QByteArray redBlue(quint32 bpp, bool msbFirst)
{
    QByteArray pixels;
    const quint32 red = bpp == 16 ? 0xF800 : 0xFF0000;
    const quint32 blue = bpp == 16 ? 0x001F : 0x0000FF;
    for (quint32 pixel : {red, blue}) {
        for (quint32 i = 0; i < bpp / 8; ++i) {
            // For 24-bit red 0xFF0000 with msbFirst, shifts 16, 8, 0 give bytes FF 00 00;
            // least-significant-first gives 00 00 FF.
            const quint32 shift = msbFirst ? (bpp / 8 - 1 - i) * 8 : i * 8;
            pixels.append(char((pixel >> shift) & 0xFF));
        }
    }
    return pixels;
}

} // namespace

TEST(XwdReaderTest, TrueColourInEitherByteOrder)
{
    for (quint32 bpp : {16u, 24u, 32u}) {
        for (bool msb : {false, true}) {
            const std::expected<QImage, QString> image = XwdReader::read(Header(2, 1, bpp, msb).bytes(redBlue(bpp, msb)));
            ASSERT_TRUE(image) << bpp << " " << msb << " " << image.error().toStdString();
            EXPECT_EQ(image->size(), QSize(2, 1));
            EXPECT_EQ(image->pixel(0, 0), qRgb(255, 0, 0)) << bpp << " " << msb;
            EXPECT_EQ(image->pixel(1, 0), qRgb(0, 0, 255)) << bpp << " " << msb;
        }
    }
}

TEST(XwdReaderTest, HostileHeadersAreRefusedBeforeAnyPixelIsRead)
{
    const QByteArray good = Header(2, 1, 32, false).bytes(redBlue(32, false));
    ASSERT_TRUE(XwdReader::read(good));
    const struct {
        const char* what;
        int field;
        quint32 value;
    } cases[] = {
        {"version", 1, 6},
        {"header size beyond the file", 0, 1u << 30},
        {"header size inside the header", 0, 40},
        {"XYPixmap", 2, 1},
        {"pseudo colour", 13, 3},
        {"bits per pixel", 11, 12},
        {"byte order", 7, 5},
        {"no width", 4, 0},
        {"huge width", 4, 0xFFFFFFFF},
        {"huge height", 5, 40000},
        {"lines too short", 12, 4},
        {"colour count past the file", 19, 60000},
        {"too many colours", 19, 0xFFFFFFFF},
        {"mask with a hole", 14, 0xF0F000},
        {"no mask", 15, 0},
        {"more lines than data", 5, 2},
    };
    for (const auto& c : cases) {
        Header header(2, 1, 32, false);
        // One field changes per case from a header that reads fine, so each refusal comes from
        // that field alone.
        header.f[size_t(c.field)] = c.value;
        const std::expected<QImage, QString> image = XwdReader::read(header.bytes(redBlue(32, false)));
        EXPECT_FALSE(image) << c.what;
    }
    // 99 bytes is shorter than the 100-byte fixed header; dropping the last byte leaves the second
    // pixel incomplete.
    EXPECT_FALSE(XwdReader::read(good.left(99)));
    EXPECT_FALSE(XwdReader::read(good.left(good.size() - 1)));
    EXPECT_FALSE(XwdReader::read({}));
}

TEST(XwdReaderTest, FilesAreReadOrSayWhyNot)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = temp.path() + "/shot.xwd";
    // Written most-significant-byte first, the byte order the in-memory tests also cover.
    test::writeFile(path, Header(2, 1, 32, true).bytes(redBlue(32, true)));
    ASSERT_TRUE(XwdReader::readFile(path));
    EXPECT_FALSE(XwdReader::readFile(temp.path() + "/missing.xwd"));
}
