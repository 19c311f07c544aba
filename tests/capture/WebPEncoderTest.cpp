#include "capture/WebPEncoder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <QColorSpace>

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdlib>
#include <vector>

using namespace tolvan;

namespace {
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The file decoded by libwebp itself, to straight RGBA.
Decoded decode(const QByteArray& file)
{
    Decoded d;
    uint8_t* pixels = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()),
                                     &d.width, &d.height);
    if (pixels) {
        d.rgba.assign(pixels, pixels + size_t(d.width) * d.height * 4);
        WebPFree(pixels);
    }
    return d;
}
} // namespace

TEST(WebPEncoder, TranslucentColourKeepsItsColour)
{
    // Held premultiplied, as captures and the scaler hand it over: red at
    // half alpha is stored as (128, 0, 0, 128). Given to libwebp as is it
    // would come back as dark red.
    for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        QImage image(64, 48, format);
        image.fill(QColor(255, 0, 0, 128));
        const auto file = WebPEncoder::encode(image, 90);
        ASSERT_TRUE(file);
        const Decoded d = decode(*file);
        ASSERT_EQ(d.width, 64);
        ASSERT_EQ(d.height, 48);
        for (size_t i = 0; i < d.rgba.size(); i += 4) {
            ASSERT_GE(d.rgba[i], 240) << "pixel " << i / 4;
            ASSERT_LE(d.rgba[i + 1], 12);
            ASSERT_LE(d.rgba[i + 2], 12);
            ASSERT_NEAR(d.rgba[i + 3], 128, 2);
        }
    }
}

TEST(WebPEncoder, OpaqueShotRoundTripsAtItsSize)
{
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixel(x, y, x < 150 ? qRgb(20, 120, 220) : qRgb(250, 250, 240));
    const auto file = WebPEncoder::encode(image, 80);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->startsWith("RIFF"));
    const Decoded d = decode(*file);
    ASSERT_EQ(d.width, 300);
    ASSERT_EQ(d.height, 200);
    const uint8_t* left = &d.rgba[(100 * 300 + 40) * 4];
    EXPECT_NEAR(left[0], 20, 6);
    EXPECT_NEAR(left[1], 120, 6);
    EXPECT_NEAR(left[2], 220, 6);
    EXPECT_EQ(left[3], 255);
    // A higher quality spends more bytes on the same picture.
    QImage busy(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            busy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
    EXPECT_LT(WebPEncoder::encode(busy, 20)->size(), WebPEncoder::encode(busy, 95)->size());
}

TEST(WebPEncoder, SizesBeyondTheFormatAreRefused)
{
    QImage wide(WebPEncoder::maxSide + 1, 1, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QImage tall(2, WebPEncoder::maxSide + 1, QImage::Format_RGB32);
    tall.fill(Qt::white);
    EXPECT_EQ(WebPEncoder::encode(wide, 80).error(), WebPEncoder::Failure::badImage);
    EXPECT_EQ(WebPEncoder::encode(tall, 80).error(), WebPEncoder::Failure::badImage);
    EXPECT_EQ(WebPEncoder::encode(QImage(), 80).error(), WebPEncoder::Failure::badImage);

    QImage edge(WebPEncoder::maxSide, 2, QImage::Format_RGB32);
    edge.fill(Qt::white);
    const auto file = WebPEncoder::encode(edge, 80);
    ASSERT_TRUE(file);
    EXPECT_EQ(decode(*file).width, WebPEncoder::maxSide);
    EXPECT_EQ(WebPEncoder::caseName(WebPEncoder::Failure::badImage), "badImage");
}

// Opaque 32-bit pictures are encoded from their own bytes: the file is the
// one their RGBA conversion gives, whatever an RGB32 picture's unused top
// byte holds, and pictures that are not opaque sRGB take the conversion.
TEST(WebPEncoder, PixelsEncodedInPlaceGiveTheFileOfTheirRgbaConversion)
{
    QImage base(97, 61, QImage::Format_RGB32);
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            base.setPixel(x, y, qRgb(x * 2, y * 4, (x ^ y) & 0xff));
    QImage looseTop = base.copy();
    for (int y = 0; y < looseTop.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(looseTop.scanLine(y));
        for (int x = 0; x < looseTop.width(); x += 3)
            row[x] &= 0x00ffffffu;
    }
    QImage translucent = base.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(10, 10, qRgba(200, 100, 50, 90));
    QImage displayP3 = base.copy();
    displayP3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"RGB32", base},
        {"RGB32 with a loose top byte", looseTop},
        {"opaque ARGB32", base.convertToFormat(QImage::Format_ARGB32)},
        {"translucent ARGB32", translucent},
        {"RGB32 in Display P3", displayP3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage rgba = c.image.convertToFormat(QImage::Format_RGBA8888);
        if (rgba.colorSpace().isValid() && rgba.colorSpace() != QColorSpace(QColorSpace::SRgb))
            rgba.convertToColorSpace(QColorSpace::SRgb);
        uint8_t* output = nullptr;
        const size_t size = WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()),
                                           82.0f, &output);
        ASSERT_GT(size, 0u);
        const QByteArray expected(reinterpret_cast<const char*>(output), qsizetype(size));
        WebPFree(output);
        const auto file = WebPEncoder::encode(c.image, 82);
        ASSERT_TRUE(file);
        EXPECT_EQ(*file, expected);
    }
}
