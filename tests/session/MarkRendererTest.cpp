#include "session/MarkRenderer.h"
#include "session/MarkStyle.h"
#include "session/SoftShadow.h"

#include "PixelCheck.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>

namespace tolvan {
namespace {

using test::Rgb;

const Rgb blue{30, 60, 200};
const Rgb white{255, 255, 255};
const Rgb red{255, 59, 48};

AreaMark pointAt(int number, QPointF badge)
{
    AreaMark mark(number, AreaMark::Shape::point());
    mark.badge = badge;
    return mark;
}

TEST(MarkRenderer, UnitKeepsBadgesLegibleAfterTheShrink)
{
    EXPECT_NEAR(MarkRenderer::unit(2, 0.5), 7.0 / 3, 1e-12);
    EXPECT_EQ(MarkRenderer::unit(2, 1), 2);
    EXPECT_NEAR(MarkRenderer::unit(0.5, 1), 28.0 / 24, 1e-12);
    EXPECT_NEAR(MarkRenderer::unit(1, 0), 28 / (24 * 0.01), 1e-9);
    EXPECT_NEAR(MarkRenderer::unit(std::nan(""), std::nan("")), 28.0 / 24, 1e-12);
}

TEST(MarkRenderer, WithoutMarksTheImageComesBackAsItIs)
{
    const QImage image = test::solid(40, 30, QColor(30, 60, 200));
    EXPECT_EQ(MarkRenderer::render({}, image, 2, 1).cacheKey(), image.cacheKey());
}

TEST(MarkRenderer, AnImageWithoutPixelsIsReturnedAndTheLossLogged)
{
    test::LogCapture log;
    const QImage none = MarkRenderer::render({pointAt(1, {5, 5})}, QImage(), 1, 1);
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(log.contains(QString::fromUtf8("marks: no bitmap for a 0×0 image, 1 marks not drawn")))
        << log.entries().join('\n').toStdString();
    EXPECT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(log.entries().front().startsWith("ERROR pipeline: "));
}

TEST(MarkRenderer, BadgeDiscsAreSizedByTheUnit)
{
    const QImage image = test::solid(400, 400, QColor(30, 60, 200));
    // pointScale 2, outputScale 0.5: unit 7/3, the badge at (100, 100) is
    // 56 pixels across (28 after the shrink), its red disc 46.7.
    const QImage marked = MarkRenderer::render({pointAt(1, {50, 50})}, image, 2, 0.5);
    ASSERT_EQ(marked.size(), image.size());
    EXPECT_EQ(marked.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_PIXEL(marked, 125, 100, white);  // 25.5 from the centre: the white rim
    EXPECT_PIXEL(marked, 100, 120, red);    // 20.5 from the centre, below the digit
    EXPECT_PIXEL(marked, 350, 350, blue);
    // Just outside the rim the shadow darkens the picture.
    const Rgb shadowed = test::rgbAt(marked, 130, 100);
    EXPECT_LT(shadowed.b, blue.b - 5);
    EXPECT_LE(shadowed.r, blue.r);
    // The source is untouched.
    EXPECT_PIXEL(image, 100, 120, blue);

    // With no shrink the unit is the point scale: a 48-pixel badge.
    const QImage plain = MarkRenderer::render({pointAt(1, {50, 50})}, image, 2, 1);
    EXPECT_PIXEL(plain, 122, 100, white);
    EXPECT_FALSE(test::near(test::rgbAt(plain, 125, 100), white, 40));
}

TEST(MarkRenderer, BoxWithArrowIsDrawnTopDown)
{
    const QImage image = test::solid(300, 200, QColor(30, 60, 200));
    AreaMark box(1, AreaMark::Shape::box({150, 40, 100, 100}));
    box.badge = {20, 90};
    // Unit 28/24: red lines 3.5 wide, on a white line 7 wide.
    const QImage marked = MarkRenderer::render({box}, image, 1, 1);
    EXPECT_PIXEL(marked, 150, 120, red);   // left edge
    EXPECT_PIXEL(marked, 152, 120, white); // its white underlay, inside
    EXPECT_PIXEL(marked, 200, 40, red);    // top edge at y = 40 from the top
    EXPECT_PIXEL(marked, 200, 139, red);   // bottom edge
    EXPECT_PIXEL(marked, 200, 160, blue);  // where a flipped top edge would be
    EXPECT_PIXEL(marked, 200, 90, blue);   // inside the box
    EXPECT_PIXEL(marked, 90, 90, red);     // the arrow's shaft from the badge to the left edge
    EXPECT_PIXEL(marked, 90, 80, blue);
}

TEST(MarkRenderer, BadgesAreKeptInsideThePicture)
{
    const QImage image = test::solid(200, 200, QColor(30, 60, 200));
    // Clamped 13 units (15.2 pixels) in from the corner.
    const QImage marked = MarkRenderer::render({pointAt(1, {-50, -50})}, image, 1, 1);
    EXPECT_PIXEL(marked, 15, 25, red);
    EXPECT_PIXEL(marked, 15, 2, white);
    // A picture too small for the margin gets the badge in its centre.
    const QImage small = MarkRenderer::render({pointAt(1, {0, 0})}, test::solid(20, 300, QColor(30, 60, 200)), 1, 1);
    EXPECT_PIXEL(small, 10, 160, red);
}

TEST(MarkRenderer, KeepsTheColourSpace)
{
    QImage image = test::solid(60, 60, QColor(30, 60, 200));
    image.setColorSpace(QColorSpace::DisplayP3);
    const QImage marked = MarkRenderer::render({pointAt(1, {30, 30})}, image, 1, 1);
    EXPECT_EQ(marked.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(MarkStyle, OutlineWithoutAShapeDrawsNothing)
{
    QImage image = test::solid(50, 50, QColor(30, 60, 200));
    {
        QPainter painter(&image);
        MarkStyle::drawOutline(painter, AreaMark::Shape::point(), 1, MarkStyle::shadow(1));
        MarkStyle::drawOutline(painter, AreaMark::Shape::line({}), 1, MarkStyle::shadow(1));
        MarkStyle::draw(painter, {}, 1);
    }
    EXPECT_EQ(image, test::solid(50, 50, QColor(30, 60, 200)));
    {
        QPainter painter(&image);
        MarkStyle::drawOutline(painter, AreaMark::Shape::line({{25, 25}}), 2, MarkStyle::shadow(2));
    }
    EXPECT_PIXEL(image, 25, 25, red); // a one-point line is a dot
}

TEST(SoftShadow, BlurSpreadsEvenlyAndStaysInside)
{
    // One covered pixel in the middle and one in a corner, apart by far more
    // than the blur reaches.
    const int w = 61;
    const int h = 41;
    std::vector<uchar> coverage(w * h, 0);
    coverage[20 * w + 30] = 255;
    coverage[0] = 255;
    SoftShadow::blur(coverage, w, h, 2);
    const auto at = [&](int x, int y) { return int(coverage[y * w + x]); };
    EXPECT_GT(at(30, 20), 0);
    EXPECT_LT(at(30, 20), 255);
    EXPECT_EQ(at(27, 20), at(33, 20));
    EXPECT_EQ(at(30, 17), at(30, 23));
    EXPECT_EQ(at(28, 20), at(30, 22));
    EXPECT_GT(at(30, 20), at(32, 20));
    EXPECT_EQ(at(30, 5), 0);
    EXPECT_EQ(at(45, 20), 0);
    int total = 0;
    for (int y = 10; y <= 30; ++y)
        for (int x = 20; x <= 40; ++x)
            total += at(x, y);
    EXPECT_NEAR(total, 255, 255 * 0.1);
    EXPECT_GT(at(1, 1), 0);

    // Nothing to blur, or no usable sigma: unchanged.
    std::vector<uchar> empty(w * h, 0);
    SoftShadow::blur(empty, w, h, 3);
    EXPECT_EQ(empty, std::vector<uchar>(w * h, 0));
    std::vector<uchar> same = coverage;
    SoftShadow::blur(same, w, h, std::nan(""));
    EXPECT_EQ(same, coverage);
}

} // namespace
} // namespace tolvan
