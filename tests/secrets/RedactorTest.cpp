// Painting black over rectangles of an image.
#include "secrets/Redactor.h"

#include <gtest/gtest.h>

#include <QColorSpace>

using namespace tolvan;

TEST(RedactorTest, NoRectanglesGiveTheSameImage)
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::optional<QImage> painted = Redactor::paint(image, {});
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->cacheKey(), image.cacheKey());
}

TEST(RedactorTest, PaintsTopDownClippedAndLeavesTheInputAlone)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::optional<QImage> painted =
        Redactor::paint(image, {QRectF(0, 0, 20, 2), QRectF(15, 5, 50, 50), QRectF(100, 100, 5, 5)});
    ASSERT_TRUE(painted);
    EXPECT_EQ(painted->size(), image.size());
    EXPECT_TRUE(painted->hasAlphaChannel());
    EXPECT_EQ(painted->pixelColor(3, 0), QColor(Qt::black)); // y 0 is the top row
    EXPECT_EQ(painted->pixelColor(3, 1), QColor(Qt::black));
    EXPECT_EQ(painted->pixelColor(3, 2), QColor(Qt::white));
    EXPECT_EQ(painted->pixelColor(3, 9), QColor(Qt::white));
    EXPECT_EQ(painted->pixelColor(19, 9), QColor(Qt::black)); // the part inside the image
    EXPECT_EQ(painted->pixelColor(14, 9), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::white));
}

TEST(RedactorTest, FractionalEdgesAndGreyImages)
{
    QImage grey(10, 10, QImage::Format_Grayscale8);
    grey.fill(255);
    const std::optional<QImage> painted = Redactor::paint(grey, {QRectF(2, 2, 2.5, 2)});
    ASSERT_TRUE(painted);
    EXPECT_TRUE(painted->colorSpace().isValid());
    EXPECT_EQ(painted->pixelColor(3, 2), QColor(Qt::black));
    const QColor half = painted->pixelColor(4, 2); // half of this column is covered
    EXPECT_GT(half.red(), 100);
    EXPECT_LT(half.red(), 160);
    EXPECT_EQ(painted->pixelColor(5, 2), QColor(Qt::white));

    EXPECT_FALSE(Redactor::paint(QImage(), {QRectF(0, 0, 1, 1)}));
}
