#include "session/OverviewRenderer.h"

#include "PixelCheck.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvan {
namespace {

using test::Rgb;
using Frame = OverviewRenderer::Frame;

const QColor greenColour(40, 160, 80);
const Rgb green{40, 160, 80};
const Rgb red{255, 59, 48};

TEST(OverviewRenderer, PictureSize)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QImage frozen = test::solid(64, 64, greenColour);
    const struct {
        QSizeF screen;
        double longEdge;
        std::optional<QSize> size;
    } cases[] = {
        {{1512, 982}, 768, QSize(768, 499)},   // 498.79 rounds up
        {{982, 1512}, 768, QSize(499, 768)},
        {{1512, 982}, 4000, QSize(1512, 982)}, // never larger than the screen's points
        {{1000, 1}, 500, QSize(500, 1)},       // 0.5 rounds away from zero
        {{1000, 0.9}, 500, std::nullopt},      // 0.45 rounds to no picture
        {{0, 0}, 768, std::nullopt},
        {{nan, 900}, 768, std::nullopt},
        {{1512, 982}, 0, std::nullopt},
        {{1512, 982}, nan, std::nullopt},
        {{1e9, 1e9}, 1e9, std::nullopt},       // too big to allocate
    };
    for (const auto& c : cases) {
        const auto picture = OverviewRenderer::render(frozen, c.screen, {}, c.longEdge);
        ASSERT_EQ(picture.has_value(), c.size.has_value()) << c.screen.width() << " x " << c.screen.height();
        if (picture) {
            EXPECT_EQ(picture->size(), *c.size);
        }
    }
    EXPECT_FALSE(OverviewRenderer::render(QImage(), {1512, 982}, {}, 768));
}

TEST(OverviewRenderer, WithoutFramesItIsTheScaledScreen)
{
    // A frozen screen at twice the points, as on a high-density display.
    const auto picture = OverviewRenderer::render(test::solid(3024, 1964, greenColour), {1512, 982}, {}, 768);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->colorSpace(), QColorSpace(QColorSpace::SRgb));
    for (const QPoint p : {QPoint(0, 0), QPoint(767, 498), QPoint(384, 250)})
        EXPECT_PIXEL(*picture, p.x(), p.y(), green);
}

TEST(OverviewRenderer, FramesAndBadgesFromTheTop)
{
    const QImage frozen = test::solid(1512, 982, greenColour);
    const auto picture = OverviewRenderer::render(frozen, {1512, 982},
                                                  {{{200, 300, 400, 200}, 2}, {{0, 0, 300, 200}, 1}}, 768);
    ASSERT_TRUE(picture);
    // s = 768 / 1512: the first frame's left edge lies at x = 101.6, 3 pixels wide.
    EXPECT_PIXEL(*picture, 101, 200, red);
    EXPECT_PIXEL(*picture, 98, 200, green);
    EXPECT_PIXEL(*picture, 106, 200, green);
    // A frame in the top-left corner has its 24-pixel badge 1 pixel in from
    // both edges, at the top of the picture (y grows downward).
    EXPECT_PIXEL(*picture, 13, 2, red);
    EXPECT_PIXEL(*picture, 20, 13, red);
    EXPECT_PIXEL(*picture, 13, 27, green);
    EXPECT_PIXEL(*picture, 13, 490, green);
}

TEST(OverviewRenderer, LinesAndBadgesGrowWithLargePictures)
{
    // Long edge 4000 keeps 1512 × 982; k = 1512 / 768 = 1.96875.
    const auto picture = OverviewRenderer::render(test::solid(1512, 982, greenColour), {1512, 982},
                                                  {{{200, 300, 400, 200}, 1}, {{600, 600, 100, 100}, 2}}, 4000);
    ASSERT_TRUE(picture);
    // Lines 5.9 wide around x = 200.
    EXPECT_PIXEL(*picture, 198, 400, red);
    EXPECT_PIXEL(*picture, 201, 400, red);
    EXPECT_PIXEL(*picture, 204, 400, green);
    EXPECT_PIXEL(*picture, 195, 400, green);
    // Badges at least 47.25 across: 22.4 from the corner is still inside.
    EXPECT_PIXEL(*picture, 580, 590, red);
}

TEST(OverviewRenderer, WideLabelsWidenTheBadge)
{
    const QImage frozen = test::solid(768, 500, greenColour);
    const auto narrow = OverviewRenderer::render(frozen, {768, 500}, {{{300, 300, 100, 100}, 7}}, 768);
    const auto wide = OverviewRenderer::render(frozen, {768, 500}, {{{300, 300, 100, 100}, 10000}}, 768);
    ASSERT_TRUE(narrow && wide);
    // The badge of 7 is 24 across; that of 10000 reaches further up.
    EXPECT_PIXEL(*narrow, 300, 278, green);
    EXPECT_PIXEL(*wide, 300, 278, red);
}

TEST(OverviewRenderer, APagesPartBadgesSitInAMarginAndHideNoRow)
{
    // A page of 1000 × 5000 pixels at 2 pixels per point, framed as its
    // three overlapping parts are saved.
    const double scale = 2;
    const QList<std::pair<int, int>> slices{{0, 2000}, {1952, 3952}, {3904, 5000}};
    QList<Frame> frames;
    for (int i = 0; i < slices.size(); ++i)
        frames.append({QRectF(0, slices[i].first / scale, 1000 / scale, (slices[i].second - slices[i].first) / scale),
                       i + 1});
    const auto picture = OverviewRenderer::render(test::solid(1000, 5000, greenColour), {500, 2500}, frames, 1568);
    ASSERT_TRUE(picture);
    QDir().mkpath("/tmp/overview-png");
    picture->save("/tmp/overview-png/page-overview.png");

    // The page keeps its long side; the margin comes beside it.
    const double s = 1568.0 / 2500, k = 1568.0 / 768, line = 3 * k;
    const int pageWidth = int(std::lround(500 * s));
    EXPECT_EQ(picture->height(), 1568);
    const int margin = picture->width() - pageWidth;
    ASSERT_GE(margin, 24 * k) << "no room for a badge beside the page";
    // Nothing but the frames' edges is drawn over the page: every other
    // pixel of it is the page's own.
    QList<double> edges; // y of every top and bottom edge
    for (const auto& [top, bottom] : slices)
        edges << top / scale * s << bottom / scale * s;
    int covered = 0;
    for (int y = 0; y < picture->height(); ++y) {
        if (std::any_of(edges.begin(), edges.end(), [&](double e) { return std::abs(y - e) <= line; }))
            continue;
        for (int x = margin + int(line) + 1; x < picture->width() - int(line) - 1; ++x)
            covered += !test::near(test::rgbAt(*picture, x, y), green, 8);
    }
    EXPECT_EQ(covered, 0) << "pixels of the page hidden by badges";
    // Each part's badge is in the margin, level with the part's top edge
    // (the first one just inside the picture).
    const double D = 24 * k;
    for (int i = 0; i < slices.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const double top = std::max(slices[i].first / scale * s, 1 + D / 2);
        EXPECT_PIXEL(*picture, int(margin / 2.0 - D / 2 + 4), int(top), red);
        EXPECT_PIXEL(*picture, int(margin / 2.0 - D / 2 + 4), int(top + D), test::Rgb({242, 242, 242}));
    }
}

TEST(OverviewRenderer, CrowdedPartBadgesStackDownTheMargin)
{
    // Parts only 200 rows tall on a page of 30,000: their tops lie closer
    // together than a badge is tall; no two badges overlap.
    QList<Frame> frames;
    for (int i = 0; i < 8; ++i)
        frames.append({QRectF(0, i * 152, 600, 200), i + 1});
    const auto picture = OverviewRenderer::render(test::solid(600, 30000, greenColour), {600, 30000}, frames, 1568);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height(), 1568);
    // Down the margin's middle column: eight red runs, one per badge.
    const int x = (picture->width() - int(std::lround(600 * 1568.0 / 30000))) / 2;
    int runs = 0;
    bool inRed = false;
    for (int y = 0; y < picture->height(); ++y) {
        const bool isRed = test::near(test::rgbAt(*picture, x - 12, y), red, 40);
        runs += isRed && !inRed;
        inRed = isRed;
    }
    EXPECT_EQ(runs, 8);
}

TEST(OverviewRenderer, FramesOffThePictureAreHarmless)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<Frame> frames{
        {{-5000, -5000, 10, 10}, 1},
        {{1e12, 1e12, 5, 5}, 2},
        {{nan, 10, 10, 10}, 3},
        {{-1e15, -1e15, 2e15, 2e15}, 4},
        {{100, 100, -50, -50}, 5},
    };
    const auto picture = OverviewRenderer::render(test::solid(800, 600, greenColour), {800, 600}, frames, 768);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(768, 576));
    EXPECT_PIXEL(*picture, 400, 300, green);
    EXPECT_PIXEL(*picture, 760, 570, green);
}

} // namespace
} // namespace tolvan
