#pragma once

// Reading pixels of rendered pictures at computed points.
#include <QColor>
#include <QImage>

#include <cstdlib>
#include <ostream>

namespace tolvan::test {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c)
    {
        return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
};

inline Rgb rgbAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

inline Rgb rgbOf(const QColor& colour)
{
    return {colour.red(), colour.green(), colour.blue()};
}

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline QImage solid(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace tolvan::test

#define EXPECT_PIXEL(image, x, y, expected)                                                                            \
    EXPECT_TRUE(::tolvan::test::near(::tolvan::test::rgbAt(image, x, y), expected))                                    \
        << "at (" << (x) << ", " << (y) << "): " << ::tolvan::test::rgbAt(image, x, y) << ", want " << (expected)
