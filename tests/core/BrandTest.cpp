#include "core/Brand.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace tolvan;

TEST(Brand, ColoursHoldTheirExactComponents)
{
    struct Case {
        const char* name;
        QColor colour;
        int red, green, blue;
        double alpha;
    };
    const Case cases[] = {
        {"text", Brand::text(), 238, 235, 250, 1},
        {"muted", Brand::muted(), 167, 163, 191, 1},
        {"dim", Brand::dim(), 109, 105, 135, 1},
        {"violet", Brand::violet(), 139, 125, 255, 1},
        {"ember", Brand::ember(), 255, 155, 87, 1},
        {"ink", Brand::ink(), 12, 11, 17, 1},
        {"error", Brand::error(), 255, 138, 128, 1},
        {"capFill", Brand::capFill(), 196, 186, 255, 0.1},
        {"capEdge", Brand::capEdge(), 196, 186, 255, 0.24},
        {"hover", Brand::hover(), 139, 125, 255, 0.18},
        {"violetTint", Brand::violetTint(), 139, 125, 255, 0.16},
        {"emberTint", Brand::emberTint(), 255, 155, 87, 0.13},
        {"errorTint", Brand::errorTint(), 255, 59, 48, 0.18},
        {"panel", Brand::panel(), 13, 12, 20, 0.97},
        {"panelEdge", Brand::panelEdge(), 196, 186, 255, 0.22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored as RGB: equal to its own RGB conversion (QColor compares the model too).
        EXPECT_EQ(c.colour, c.colour.toRgb());
        EXPECT_EQ(c.colour.red(), c.red);
        EXPECT_EQ(c.colour.green(), c.green);
        EXPECT_EQ(c.colour.blue(), c.blue);
        // QColor keeps 16 bits per component: 1/65535 is its step.
        EXPECT_NEAR(c.colour.alphaF(), c.alpha, 1.0 / 65535);
    }
}

TEST(Brand, CheckMarkStaysInsideItsDisc)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        Brand::drawCheck(painter, QPointF(10, 10));
    }
    bool strokeSeen = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (x >= 20 || y >= 20) {
                ASSERT_EQ(pixel.alpha(), 0) << "at " << x << "," << y;
                continue;
            }
            // The tick is opaque violet over the faint disc.
            if (pixel.alpha() > 200)
                strokeSeen = true;
        }
    }
    EXPECT_TRUE(strokeSeen);
    // The disc's centre is covered; its corners are not.
    EXPECT_GT(image.pixelColor(10, 3).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // The short leg goes down-right from the left: below the centre on the left.
    EXPECT_GT(image.pixelColor(8, 13).alpha(), 200);
}
