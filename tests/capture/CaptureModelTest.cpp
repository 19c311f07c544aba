// The records of a capture and the pure parts of the backend: request
// names, screen geometry, cutting areas out of a frozen screen, the blank
// probe and the words of recognized lines.
#include "capture/BlankImageCheck.h"
#include "capture/CaptureRequest.h"
#include "capture/ScreenGeometry.h"
#include "capture/X11CaptureBackend.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>

#include <limits>

using namespace tolvan;

TEST(CaptureRequestTest, LogNames)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        CaptureRequest request;
        const char* name;
    } cases[] = {
        {CaptureRequest::interactive(), "interactive"},
        {CaptureRequest::fullScreen(), "fullScreen"},
        {CaptureRequest::region({10.7, 20.2, 300.9, 200.5}), "region(10,20,300×200)"},
        {CaptureRequest::region({-10.7, -0.5, 1, 2}), "region(-10,0,1×2)"},
        {CaptureRequest::region({nan, 1e300, 5, 5}), "region(?,?,5×5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.request.logName(), QString::fromUtf8(c.name));
}

TEST(ScreenGeometryTest, ScreensUnionAndConversions)
{
    const QList<QRectF> screens{{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
    EXPECT_EQ(ScreenGeometry::screen({100, 100}, screens), 0);
    EXPECT_EQ(ScreenGeometry::screen({1920, 0}, screens), 1); // a left edge belongs to its screen
    EXPECT_EQ(ScreenGeometry::screen({1919.5, 1079.5}, screens), 0);
    EXPECT_EQ(ScreenGeometry::screen({100, 1080}, screens), std::nullopt);
    EXPECT_EQ(ScreenGeometry::unionFrame(screens), QRectF(0, -200, 3200, 1280));
    EXPECT_TRUE(ScreenGeometry::unionFrame({}).isNull());

    const QRectF local(10, 20, 30, 40);
    EXPECT_EQ(ScreenGeometry::global(local, screens[1]), QRectF(1930, -180, 30, 40));
    EXPECT_EQ(ScreenGeometry::local(ScreenGeometry::global(local, screens[1]), screens[1]), local);
    EXPECT_EQ(ScreenGeometry::devicePixels(QRect(1920, 0, 960, 540), 2.0), QRect(1920, 0, 1920, 1080));
}

TEST(ScreenGeometryTest, PixelsWidenToWholePixels)
{
    const QSize pixels(400, 300);
    const QSizeF points(200, 150);
    EXPECT_EQ(ScreenGeometry::toPixels({10.25, 20.75, 30.1, 40}, pixels, points), QRect(20, 41, 61, 81));
    EXPECT_EQ(ScreenGeometry::toPixels({0, 0, 200, 150}, pixels, points), QRect(0, 0, 400, 300));
    EXPECT_TRUE(ScreenGeometry::toPixels({5, 5, 0, 10}, pixels, points).isEmpty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(ScreenGeometry::toPixels({nan, 5, 10, 10}, pixels, points).isEmpty());
    EXPECT_TRUE(ScreenGeometry::toPixels({0, 0, 1e300, 10}, pixels, points).isEmpty());
    EXPECT_TRUE(ScreenGeometry::toPixels({0, 0, 10, 10}, pixels, {0, 150}).isEmpty());
}

TEST(CutTest, AreasAreCroppedLoggedAndEmptyOnesLeftOut)
{
    QImage frozen(400, 300, QImage::Format_RGB32);
    frozen.fill(Qt::black);
    QPainter(&frozen).fillRect(QRect(24, 68, 20, 10), Qt::red);
    SelectedRegion marked;
    marked.rect = QRectF(12, 34, 640, 480); // runs off the screen: cut to what is there
    marked.marks = {AreaMark(1, AreaMark::Shape::point()), AreaMark(2, AreaMark::Shape::box({1, 1, 5, 5}))};
    marked.note = QStringLiteral("look");
    marked.covers = {QRectF(1, 2, 3, 4)};
    marked.textTokens = 17;
    SelectedRegion outside;
    outside.rect = QRectF(500, 500, 10, 10);
    SelectedRegion empty;
    empty.rect = QRectF(10, 10, 0, 5);

    test::LogCapture log;
    const QList<Captured::Region> regions =
        X11CaptureBackend::cut({outside, marked, empty}, frozen, QRectF(1920, 100, 200, 150));
    ASSERT_EQ(regions.size(), 1);
    const Captured::Region& region = regions.front();
    EXPECT_EQ(region.image.size(), QSize(400 - 24, 300 - 68));
    EXPECT_EQ(region.image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(region.localRect, marked.rect);
    EXPECT_EQ(region.globalRect, QRectF(1932, 134, 640, 480));
    EXPECT_EQ(region.note, marked.note);
    EXPECT_EQ(region.marks, marked.marks);
    EXPECT_EQ(region.covers, marked.covers);
    EXPECT_EQ(region.textTokens, 17);
    EXPECT_FALSE(region.context);
    EXPECT_TRUE(region.hidden.isEmpty() && region.hiddenRects.isEmpty());
    EXPECT_EQ(log.entries(), QStringList{"INFO capture: area 640×480 pt at 12,34 · 2 mark(s)"});
}

// The areas read the frozen picture in place; painting on either side
// afterwards (marks, covers) never shows on the other.
TEST(CutTest, AreasAreTheirPixelsAndStayApartFromTheFrozenPicture)
{
    QImage frozen(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < frozen.height(); ++y)
        for (int x = 0; x < frozen.width(); ++x)
            frozen.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    frozen.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    frozen.setDevicePixelRatio(2);
    const QImage original = frozen.copy();
    SelectedRegion a;
    a.rect = QRectF(10.5, 20, 60, 40);
    SelectedRegion b;
    b.rect = QRectF(0, 0, 200, 150);

    QList<Captured::Region> regions = X11CaptureBackend::cut({a, b}, frozen, QRectF(0, 0, 200, 150));
    ASSERT_EQ(regions.size(), 2);
    const QRect first(21, 40, 120, 80);
    EXPECT_EQ(regions[0].image, original.copy(first));
    EXPECT_EQ(regions[0].image.colorSpace(), frozen.colorSpace());
    EXPECT_EQ(regions[0].image.devicePixelRatio(), 2);
    EXPECT_EQ(regions[1].image, original);

    // 50 points are 100 pixels at the picture's ratio of 2.
    QPainter(&regions[0].image).fillRect(QRect(0, 0, 50, 50), Qt::white);
    EXPECT_EQ(frozen, original);
    EXPECT_EQ(regions[1].image, original);
    frozen.fill(Qt::black);
    EXPECT_EQ(regions[1].image, original);
    EXPECT_EQ(regions[0].image.pixel(99, 79), qRgb(255, 255, 255));
    EXPECT_EQ(regions[0].image.copy(100, 0, 20, 80), original.copy(first).copy(100, 0, 20, 80));
}

TEST(BlankImageCheckTest, OnlyAllTransparentPicturesAreBlank)
{
    const bool seenBefore = BlankImageCheck::seen(); // other tests of this process may have seen one
    QImage opaque(100, 80, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    EXPECT_FALSE(BlankImageCheck::isBlank(opaque)); // no alpha: never blank

    QImage clear(100, 80, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    QImage dot = clear;
    QPainter(&dot).fillRect(QRect(40, 30, 20, 20), Qt::white); // survives the shrink to 48×48
    EXPECT_FALSE(BlankImageCheck::isBlank(dot));
    EXPECT_EQ(BlankImageCheck::seen(), seenBefore);

    EXPECT_TRUE(BlankImageCheck::isBlank(clear));
    EXPECT_TRUE(BlankImageCheck::seen());
    EXPECT_FALSE(BlankImageCheck::isBlank(QImage()));
    EXPECT_TRUE(BlankImageCheck::seen());
}

TEST(FrameWordsTest, RunsOfNonSpaceWithBoxesAndRows)
{
    OCRLine first;
    first.raw = QStringLiteral("  key = sk\u00A0abc ");
    first.rect = QRectF(0, 0, 100, 10);
    first.box = [](qsizetype start, qsizetype length) -> std::optional<QRectF> {
        if (start == 2) // "key" is placed; the others fall back to the line
            return QRectF(start, 0, length, 10);
        return std::nullopt;
    };
    OCRLine empty;
    OCRLine second;
    second.raw = QStringLiteral("😀x y");
    second.rect = QRectF(0, 20, 50, 10);

    const QList<TextTokens::FrameWord> words = X11CaptureBackend::frameWords({first, empty, second});
    QStringList texts;
    for (const auto& word : words)
        texts.append(word.text + u'@' + QString::number(word.row));
    EXPECT_EQ(texts, (QStringList{"key@0", "=@0", "sk@0", "abc@0", "😀x@2", "y@2"}));
    EXPECT_EQ(words[0].box, QRectF(2, 0, 3, 10));
    EXPECT_EQ(words[1].box, first.rect);
    EXPECT_EQ(words[4].box, second.rect);
}
