#include "app/MenuIcon.h"

#include <gtest/gtest.h>

namespace MenuIcon = tolvan::MenuIcon;

namespace {

// A flat grey square: every pixel of the base is the same, so what the marks
// change is easy to see.
QImage flatBase(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(100, 100, 100, 255));
    return image;
}

// The alpha at a point given in device-independent pixels.
int alphaAt(const QImage& image, QPointF point)
{
    const qreal r = image.devicePixelRatio();
    return qAlpha(image.pixel(int(point.x() * r), int(point.y() * r)));
}

} // namespace

TEST(MenuIconTest, MarkSizeIsAThirdOfTheHeightWithAFloor)
{
    const std::pair<qreal, qreal> cases[] = {{16, 5.76}, {10, 4}, {22, 7.92}, {11.11, 4}, {100, 36}};
    for (const auto& [height, size] : cases)
        EXPECT_DOUBLE_EQ(MenuIcon::markSize(height), size) << height;
    EXPECT_EQ(MenuIcon::dotSquare(QSizeF(32, 16)), QRectF(32 - 5.76, 0, 5.76, 5.76));
    EXPECT_EQ(MenuIcon::ringSquare(QSizeF(32, 16)), QRectF(32 - 6.76, 16 - 6.76, 6.76, 6.76));
}

TEST(MenuIconTest, NeitherMarkLeavesTheBaseUntouched)
{
    const QImage base = MenuIcon::base(22);
    EXPECT_EQ(MenuIcon::draw(base, false, false).cacheKey(), base.cacheKey());
}

TEST(MenuIconTest, WaitingPutsADotTopRightOnly)
{
    const QImage base = flatBase(40);
    const QImage icon = MenuIcon::draw(base, true, false, Qt::black);
    ASSERT_EQ(icon.size(), base.size());
    const QRectF dot = MenuIcon::dotSquare(QSizeF(40, 40)); // 14.4 square at the top right
    EXPECT_EQ(icon.pixelColor(dot.center().toPoint()), QColor(Qt::black));
    // y points down: the bottom-right corner keeps the base.
    EXPECT_EQ(icon.pixelColor(QPoint(39 - 7, 39 - 7)), QColor(100, 100, 100));
    EXPECT_EQ(icon.pixelColor(QPoint(5, 5)), QColor(100, 100, 100));
}

TEST(MenuIconTest, PreparingDimsPunchesAHoleAndDrawsARing)
{
    // Drawn at 4 pixels a point, so the gaps of a point or so between the
    // hole's edge and the ring span whole pixels.
    const int size = 40;
    QImage base = flatBase(size * 4);
    base.setDevicePixelRatio(4);
    const QImage icon = MenuIcon::draw(base, false, true, Qt::black);
    ASSERT_EQ(icon.size(), base.size());
    EXPECT_EQ(icon.devicePixelRatio(), 4);
    const QRectF ring = MenuIcon::ringSquare(QSizeF(size, size));
    // The base at 0.45 opacity away from the marks.
    EXPECT_NEAR(alphaAt(icon, {5, 5}), 0.45 * 255, 2);
    // The hole: transparent between the ring and the icon, just outside the
    // ring's circle but inside the grown one.
    EXPECT_EQ(alphaAt(icon, {ring.center().x(), ring.top() - 0.5}), 0);
    EXPECT_EQ(alphaAt(icon, {ring.left() - 0.5, ring.center().y()}), 0);
    // Inside the ring the hole shows too.
    EXPECT_EQ(alphaAt(icon, ring.center()), 0);
    // The ring itself, 1 point inside the square, 1.5 wide.
    EXPECT_EQ(alphaAt(icon, {ring.center().x(), ring.top() + 1}), 255);
    EXPECT_EQ(alphaAt(icon, {ring.left() + 1, ring.center().y()}), 255);
    EXPECT_EQ(alphaAt(icon, {ring.right() - 1, ring.center().y()}), 255);
    EXPECT_EQ(alphaAt(icon, {ring.center().x(), ring.bottom() - 1}), 255);
    EXPECT_EQ(alphaAt(icon, {ring.center().x(), ring.bottom() - 3}), 0);
    // Top right stays plain when no update waits.
    const QRectF dot = MenuIcon::dotSquare(QSizeF(size, size));
    EXPECT_NEAR(alphaAt(icon, dot.center()), 0.45 * 255, 2);
}

TEST(MenuIconTest, BothMarksTogether)
{
    const QImage icon = MenuIcon::draw(flatBase(16), true, true, Qt::black);
    EXPECT_EQ(alphaAt(icon, MenuIcon::dotSquare(QSizeF(16, 16)).center()), 255);
    EXPECT_EQ(alphaAt(icon, MenuIcon::ringSquare(QSizeF(16, 16)).center()), 0);
}
