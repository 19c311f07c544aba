#include "capture/OverviewChunks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tolvan;

namespace {
std::string text(const QList<OverviewSpan>& spans)
{
    QStringList parts;
    for (const OverviewSpan& s : spans)
        parts << QStringLiteral("[%1,%2)").arg(s.lower).arg(s.upper);
    return parts.join(' ').toStdString();
}

// A frozen page whose every pixel row tells its own number in red and green.
QImage rows(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), size.width(), qRgb(y % 256, y / 256, 0));
    return image;
}
} // namespace

TEST(OverviewChunks, CutsAPageIntoParts)
{
    struct Case {
        const char* what;
        double width;
        double height;
        QList<QRectF> areas;
        const char* spans;
    };
    const Case cases[] = {
        {"no areas", 300, 1000, {}, "[0,600) [600,1000)"},
        {"within 1.15 chunks", 300, 680, {}, "[0,680)"},
        {"short remainder joins", 300, 1300, {}, "[0,600) [600,1300)"},
        {"three parts", 300, 2000, {}, "[0,600) [600,1200) [1200,1800) [1800,2000)"},
        {"cut moved above an area", 300, 1000, {QRectF(10, 580, 100, 120)}, "[0,572) [572,1000)"},
        {"cut moved below a tall area", 300, 1000, {QRectF(10, 200, 100, 500)}, "[0,708) [708,1000)"},
        {"below the area is the page's end", 300, 1000, {QRectF(0, 300, 50, 695)}, "[0,1000)"},
        {"only the first crossing area counts", 300, 1000,
         {QRectF(0, 100, 10, 600), QRectF(0, 590, 10, 20)}, "[0,708) [708,1000)"},
        {"… in the given order", 300, 1000,
         {QRectF(0, 590, 10, 20), QRectF(0, 100, 10, 600)}, "[0,582) [582,1000)"},
        {"an area touching the cut does not cross it", 300, 1000, {QRectF(0, 500, 10, 100)}, "[0,600) [600,1000)"},
        {"narrow page: chunk 400", 100, 500, {}, "[0,400) [400,500)"},
        {"99-point remainder joins", 100, 499, {}, "[0,499)"},
        {"460 is over 1.15 × 400 in doubles", 100, 460, {}, "[0,460)"},
        {"not a page", 300, 0, {}, "[0,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(overviewChunks(c.height, c.width, c.areas)), c.spans);
    }
    // Heights that are no number never loop.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(overviewChunks(inf, 300, {}).size(), 1);
    EXPECT_EQ(overviewChunks(std::nan(""), 300, {}).size(), 1);
    EXPECT_EQ(text(overviewChunks(1000, std::nan(""), {})), "[0,400) [400,800) [800,1000)");
}

TEST(OverviewChunks, ScreenShotIsOnePartOfTheWholeScreen)
{
    QImage frozen(1920, 1080, QImage::Format_RGB32);
    frozen.fill(Qt::white);
    const QList<QRectF> areas{QRectF(10, 20, 300, 200), QRectF(700, 300, 100, 100)};
    const QList<OverviewPart> parts = overviewParts(frozen, {960, 540}, areas, false);
    ASSERT_EQ(parts.size(), 1);
    const OverviewPart& part = parts[0];
    EXPECT_EQ(part.number, 1);
    EXPECT_EQ(part.count, 1);
    EXPECT_EQ(part.image, frozen);
    EXPECT_EQ(part.size, QSizeF(960, 540));
    EXPECT_EQ(part.longEdge, 768);
    EXPECT_EQ(part.members, (QList<int>{0, 1}));
    ASSERT_EQ(part.frames.size(), 2);
    EXPECT_EQ(part.frames[0].rect, areas[0]);
    EXPECT_EQ(part.frames[0].number, 1);
    EXPECT_EQ(part.frames[1].rect, areas[1]);
    EXPECT_EQ(part.frames[1].number, 2);

    const auto drawn = renderOverviewPart(part);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(768, 432));
}

TEST(OverviewChunks, PagePartsAreCroppedAndFramedInTheirOwnPoints)
{
    // A page of 300 × 1000 points frozen at 2 pixels per point.
    const QImage frozen = rows({600, 2000});
    const QList<QRectF> areas{
        QRectF(10, 100, 50, 100), // centre 150: part 1
        QRectF(10, 560, 50, 80),  // the first area across the cut at 600: part 1 ends at 552
        QRectF(10, 400, 50, 600), // across the cut too; centre 700, reaching above part 2
        QRectF(100, 542, 20, 20), // centre 552, on part 2's lower bound
    };
    const QList<OverviewPart> parts = overviewParts(frozen, {300, 1000}, areas, true);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].span, (OverviewSpan{0, 552}));
    EXPECT_EQ(parts[1].span, (OverviewSpan{552, 1000}));

    const OverviewPart& second = parts[1];
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.longEdge, 4000);
    EXPECT_EQ(second.size, QSizeF(300, 448));
    ASSERT_EQ(second.image.size(), QSize(600, 896));
    EXPECT_EQ(second.image.pixel(5, 0), frozen.pixel(5, 1104));
    EXPECT_EQ(second.image.pixel(5, 895), frozen.pixel(5, 1999));
    EXPECT_EQ(second.members, (QList<int>{1, 2, 3}));
    ASSERT_EQ(second.frames.size(), 3);
    EXPECT_EQ(second.frames[0].rect, QRectF(10, 8, 50, 80));
    EXPECT_EQ(second.frames[0].number, 2);
    EXPECT_EQ(second.frames[1].rect, QRectF(10, -152, 50, 600));
    EXPECT_EQ(second.frames[2].rect, QRectF(100, -10, 20, 20));
    EXPECT_EQ(second.frames[2].number, 4);
    EXPECT_EQ(parts[0].members, QList<int>{0});
    EXPECT_EQ(parts[0].frames[0].rect, areas[0]);

    const auto drawn = renderOverviewPart(second);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(300, 448)); // never enlarged beyond its points
}

TEST(OverviewChunks, WholePictureFallbackKeepsFramesWhereTheAreasAre)
{
    // A page whose width gives no pixel scale: no span can be cropped, so
    // every part shows the whole picture, and its frames must stay on the
    // areas instead of moving up by the part's start.
    QImage frozen(600, 2000, QImage::Format_RGB32);
    frozen.fill(Qt::white);
    const QList<QRectF> areas{QRectF(0, 700, 10, 100)};
    const QList<OverviewPart> parts = overviewParts(frozen, {0, 1000}, areas, true);
    ASSERT_EQ(parts.size(), 3); // chunk 400: [0,400) [400,800) [800,1000)
    const OverviewPart& second = parts[1];
    EXPECT_EQ(second.span, (OverviewSpan{400, 800}));
    EXPECT_EQ(second.image, frozen);
    EXPECT_EQ(second.size, QSizeF(0, 1000));
    ASSERT_EQ(second.frames.size(), 1);
    EXPECT_EQ(second.frames[0].rect, areas[0]);
}
