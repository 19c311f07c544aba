#include "capture/LanczosScaler.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QThreadPool>

#include <cstdlib>

using namespace tolvan;

namespace {
QImage noise(QSize size, QImage::Format format, quint32 seed)
{
    QImage image(size, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb value = random.generate();
            line[x] = format == QImage::Format_ARGB32_Premultiplied ? qPremultiply(value) : value | 0xff000000u;
        }
    }
    return image;
}
} // namespace

TEST(LanczosScaler, UniformColourStaysExactAtTheAskedSize)
{
    struct Case {
        QImage::Format format;
        QColor colour;
        QImage::Format expected;
    };
    const Case cases[] = {
        {QImage::Format_RGB32, QColor(12, 200, 99), QImage::Format_RGB32},
        {QImage::Format_RGB888, QColor(12, 200, 99), QImage::Format_RGB32},
        {QImage::Format_ARGB32, QColor(255, 0, 0, 128), QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        QImage image(301, 157, c.format);
        image.fill(c.colour);
        const auto scaled = LanczosScaler::scale(image, {97, 50});
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->size(), QSize(97, 50));
        EXPECT_EQ(scaled->format(), c.expected);
        const QRgb want = qPremultiply(c.colour.rgba());
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 97; ++x)
                ASSERT_EQ(scaled->pixel(x, y), want) << x << "," << y;
    }
}

TEST(LanczosScaler, RampStaysInPlace)
{
    // A steep ramp shrunk by 4: a symmetric kernel keeps a straight line
    // straight, so output i is the value at the centre of inputs 4i … 4i+3.
    // A filter off by half a pixel misses by 4.
    QImage image(128, 8, QImage::Format_RGB32);
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 8; ++y)
            image.setPixel(x, y, qRgb(2 * x, 0, 255 - 2 * x));
    const auto scaled = LanczosScaler::scale(image, {32, 2});
    ASSERT_TRUE(scaled);
    for (int x = 3; x < 29; ++x) {
        EXPECT_NEAR(qRed(scaled->pixel(x, 1)), 8 * x + 3, 1) << x;
        EXPECT_NEAR(qBlue(scaled->pixel(x, 1)), 252 - 8 * x, 1) << x;
    }
}

TEST(LanczosScaler, HiddenColourOfTransparentPixelsNeverBleeds)
{
    // Left half opaque red, right half fully transparent but with green
    // behind it in straight alpha: filtered premultiplied, no green shows.
    QImage image(200, 20, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, x < 100 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 0));
    const auto scaled = LanczosScaler::scale(image, {67, 7});
    ASSERT_TRUE(scaled);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 67; ++x) {
            const QRgb p = scaled->pixel(x, y);
            EXPECT_EQ(qGreen(p), 0) << x;
            // Valid premultiplied: no channel above alpha, despite overshoot.
            EXPECT_LE(qRed(p), qAlpha(p)) << x;
        }
    }
    EXPECT_EQ(scaled->pixel(2, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(scaled->pixel(64, 3)), 0);
}

TEST(LanczosScaler, SharedOutOverThreadsGivesTheSameBytes)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage image = noise({1013, 611}, format, 7);
        const auto alone = LanczosScaler::scale(image, {414, 250});
        const auto shared = LanczosScaler::scale(image, {414, 250}, &pool);
        ASSERT_TRUE(alone && shared);
        EXPECT_EQ(*alone, *shared);
        // The same size leaves every pixel as it was.
        const auto same = LanczosScaler::scale(image, image.size(), &pool);
        ASSERT_TRUE(same);
        EXPECT_EQ(*same, image);
    }
}

TEST(LanczosScaler, NothingToScaleGivesNone)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_FALSE(LanczosScaler::scale(QImage(), {5, 5}));
    EXPECT_FALSE(LanczosScaler::scale(image, {0, 5}));
    EXPECT_FALSE(LanczosScaler::scale(image, {5, -1}));
    // One pixel each way works.
    const auto dot = LanczosScaler::scale(image, {1, 1});
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->pixel(0, 0), qRgb(255, 255, 255));
}
