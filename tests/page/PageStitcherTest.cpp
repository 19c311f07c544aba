// The stitcher on drawn frames: a tall page with rows that differ from one
// another, cut into frames as a window scrolled over it would show it.
#include "page/PageStitcher.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>

#include <functional>

namespace tolvan {

void PrintTo(const PageStitcher::Added& added, std::ostream* out)
{
    static const char* const names[] = {"first", "same", "lost", "moved"};
    *out << names[int(added.kind)];
    if (added.kind == PageStitcher::Added::Kind::moved)
        *out << '(' << added.rows << ')';
}

namespace {

using Added = PageStitcher::Added;
constexpr quint32 white = 0xFFFFFFFF;

quint32 mix(quint32 x, quint32 y)
{
    quint32 h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

// Mostly white, a quarter of the pixels coloured at random: every row and
// every column differs from its neighbours, and white is the background.
quint32 paper(int x, int y)
{
    const quint32 h = mix(quint32(x), quint32(y));
    return (h & 3) == 0 ? (0xFF000000u | (h >> 8)) : white;
}

QImage drawn(int width, int height, const std::function<quint32(int x, int y)>& pixel)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = pixel(x, y);
    }
    return image;
}

// What a window of `width` × `height` shows with the page scrolled to
// `scroll`: the fixed parts where `fixed` answers a colour, else the page.
using Fixed = std::function<std::optional<quint32>(int x, int y)>;
QImage frameAt(int width, int height, int scroll, const Fixed& fixed = {})
{
    return drawn(width, height, [&](int x, int y) {
        if (fixed)
            if (const std::optional<quint32> own = fixed(x, y))
                return *own;
        return paper(x, scroll + y);
    });
}

// Scrolls from 0 to `pageEnd` in steps; every frame after the first must move.
PageStitcher scrolled(int width, int height, int step, int pageEnd, const Fixed& fixed = {})
{
    std::optional<PageStitcher> stitcher = PageStitcher::make(width, height);
    EXPECT_TRUE(stitcher);
    EXPECT_EQ(stitcher->add(frameAt(width, height, 0, fixed)), Added{Added::Kind::first});
    int at = 0;
    while (at < pageEnd) {
        const int next = std::min(at + step, pageEnd);
        EXPECT_EQ(stitcher->add(frameAt(width, height, next, fixed)), Added::moved(next - at)) << "at " << next;
        at = next;
    }
    return *stitcher;
}

TEST(PageStitcherTest, FirstSameAndLostFrames)
{
    EXPECT_FALSE(PageStitcher::make(0, 10));
    EXPECT_FALSE(PageStitcher::make(10, 0));

    PageStitcher stitcher = *PageStitcher::make(300, 200);
    EXPECT_FALSE(stitcher.image());
    // A null frame, and one of another size, are lost before any frame.
    EXPECT_EQ(stitcher.add(QImage()), Added{Added::Kind::lost});
    EXPECT_EQ(stitcher.add(frameAt(300, 201, 0)), Added{Added::Kind::lost});
    EXPECT_FALSE(stitcher.image());

    const QImage first = frameAt(300, 200, 0);
    EXPECT_EQ(stitcher.add(first), Added{Added::Kind::first});
    EXPECT_EQ(stitcher.image(), first);
    EXPECT_EQ(stitcher.add(first), Added{Added::Kind::same});
    // Two of 200 rows changed (a blinking caret): under 1.5 %.
    QImage caret = first.copy();
    caret.setPixel(10, 50, 0xFF000000);
    caret.setPixel(10, 51, 0xFF000000);
    EXPECT_EQ(stitcher.add(caret), Added{Added::Kind::same});
    EXPECT_EQ(stitcher.add(frameAt(299, 200, 50)), Added{Added::Kind::lost});
    // Another page altogether under the same window cannot be joined.
    EXPECT_EQ(stitcher.add(drawn(300, 200, [](int x, int y) { return mix(quint32(y), quint32(x + 7)); })),
              Added{Added::Kind::lost});
    EXPECT_EQ(stitcher.image(), first);

    // ARGB frames are read in the stitcher's one format.
    PageStitcher argb = *PageStitcher::make(300, 200);
    EXPECT_EQ(argb.add(first.convertToFormat(QImage::Format_ARGB32_Premultiplied)), Added{Added::Kind::first});
    EXPECT_EQ(argb.add(frameAt(300, 200, 120)), Added::moved(120));
}

TEST(PageStitcherTest, FramesOfAScrolledPageJoinToThatPage)
{
    struct Case {
        int width, height, step, end;
    };
    const Case cases[] = {
        {640, 400, 300, 2000},  // steps of three quarters
        {640, 400, 100, 700},   // small steps
        {640, 400, 304, 1500},  // up to the cut above the corner band
        {200, 150, 100, 420},   // short frames: corner band of a quarter
        {4096, 240, 180, 500},  // very wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "×" << c.height << " step " << c.step);
        const PageStitcher stitcher = scrolled(c.width, c.height, c.step, c.end);
        const std::optional<QImage> page = stitcher.image();
        ASSERT_TRUE(page);
        EXPECT_EQ(*page, frameAt(c.width, c.end + c.height, 0));
    }

    // One pixel: nothing can be seen to move.
    PageStitcher dot = *PageStitcher::make(1, 1);
    EXPECT_EQ(dot.add(frameAt(1, 1, 0)), Added{Added::Kind::first});
    EXPECT_EQ(dot.add(frameAt(1, 1, 3)), Added{Added::Kind::same});
}

TEST(PageStitcherTest, FixedHeaderOnceAtTheTopAndFooterOnceAtTheBottom)
{
    const int width = 600, height = 400, header = 60, footer = 40, end = 1200;
    // The header is the same in every frame, the footer too, in colours of
    // their own; the page scrolls between them.
    const Fixed bars = [&](int x, int y) -> std::optional<quint32> {
        if (y < header)
            return 0xFF203040u + quint32((x + y) % 7);
        if (y >= height - footer)
            return 0xFF405060u + quint32((x * 3 + y) % 5);
        return std::nullopt;
    };
    const std::optional<QImage> page = scrolled(width, height, 200, end, bars).image();
    ASSERT_TRUE(page);
    const QImage expected = drawn(width, end + height, [&](int x, int y) {
        if (y < header)
            return *bars(x, y);
        if (y >= end + height - footer)
            return *bars(x, y - end);
        return paper(x, y);
    });
    EXPECT_EQ(*page, expected);
}

TEST(PageStitcherTest, FixedSideBarIsPaintedWithTheBackgroundAfterTheFirstPiece)
{
    const int width = 500, height = 400, bar = 80, end = 900;
    // Its own pattern does not repeat with the page's shift of 300 rows.
    const Fixed side = [&](int x, int y) -> std::optional<quint32> {
        if (x < bar)
            return 0xFF336699u + quint32(y % 7);
        return std::nullopt;
    };
    const std::optional<QImage> page = scrolled(width, height, 300, end, side).image();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), QSize(width, end + height));
    for (int y = 0; y < page->height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(page->constScanLine(y));
        for (int x = 0; x < width; ++x) {
            quint32 want = paper(x, y);
            if (x < bar)
                want = y < height - 96 ? *side(x, y) : white; // the first piece ends above its corner band
            if (row[x] != want)
                FAIL() << "pixel " << x << "," << y;
        }
    }
}

// A list whose rows all start with the same words, scrolled by a multiple
// of its row pitch: those columns look the same in every frame, as a fixed
// side bar's do, yet the page's shift explains them, and they are text.
TEST(PageStitcherTest, WordsRepeatedAtTheStartOfEveryRowStayInEveryPiece)
{
    const int width = 800, height = 400, pitch = 40, words = 300, end = 1600;
    const auto page = [&](int x, int y) {
        if (x < words)
            return (y % pitch) >= 12 && (y % pitch) < 28 ? paper(x, y % pitch) : white;
        return paper(x, y);
    };
    std::optional<PageStitcher> stitcher = PageStitcher::make(width, height);
    ASSERT_TRUE(stitcher);
    const auto frame = [&](int scroll) { return drawn(width, height, [&](int x, int y) { return page(x, scroll + y); }); };
    ASSERT_EQ(stitcher->add(frame(0)), Added{Added::Kind::first});
    for (int at = 200; at <= end; at += 200)
        ASSERT_EQ(stitcher->add(frame(at)), Added::moved(200)) << "at " << at;
    const std::optional<QImage> image = stitcher->image();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(width, end + height));
    for (int y = 0; y < image->height(); ++y)
        for (int x : {0, words / 2, words - 1, words, width - 1})
            if (image->pixel(x, y) != page(x, y))
                FAIL() << "pixel " << x << "," << y;
}

TEST(PageStitcherTest, BoxFixedOverMovingContentLeavesThePageAroundIt)
{
    const int width = 640, height = 480, end = 1400;
    // A small box leaves most rows whole; a tall one leaves too few, so the
    // strips of columns have to find the shift.
    for (const QRect box : {QRect(200, 150, 160, 90), QRect(200, 60, 160, 330)}) {
        SCOPED_TRACE(testing::Message() << "box height " << box.height());
        const Fixed fixedBox = [&](int x, int y) -> std::optional<quint32> {
            if (box.contains(x, y))
                return 0xFFAA3300u;
            return std::nullopt;
        };
        const std::optional<QImage> page = scrolled(width, height, 300, end, fixedBox).image();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->size(), QSize(width, end + height));
        for (int y = 0; y < page->height(); ++y)
            for (int x : {0, 150, 199, 360, 500, 639})
                if (page->pixel(x, y) != paper(x, y))
                    FAIL() << "pixel " << x << "," << y;
    }
}

TEST(PageStitcherTest, ARegionMovingByItsOwnAmountIsPaintedOver)
{
    // A box whose content scrolls at half the page's pace (a parallax
    // banner): joined along the page it would be smeared, so after the
    // first piece its columns are painted with the background.
    const int width = 640, height = 480, end = 1200, step = 240;
    const QRect region(192, 0, 160, height);
    PageStitcher stitcher = *PageStitcher::make(width, height);
    const auto frame = [&](int scroll) {
        return drawn(width, height, [&](int x, int y) {
            // A picture in the region: every pixel coloured.
            return region.contains(x, y) ? 0xFF000000u | mix(quint32(x), quint32(y + scroll / 2))
                                         : paper(x, y + scroll);
        });
    };
    ASSERT_EQ(stitcher.add(frame(0)), Added{Added::Kind::first});
    for (int at = step; at <= end; at += step)
        ASSERT_EQ(stitcher.add(frame(at)), Added::moved(step)) << "at " << at;
    const std::optional<QImage> page = stitcher.image();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), QSize(width, end + height));
    for (int y = 0; y < page->height(); ++y)
        for (int x : {0, 100, 191, 353, 500, 639})
            if (page->pixel(x, y) != paper(x, y))
                FAIL() << "pixel " << x << "," << y;
    // Below the first frame the region shows nothing of itself.
    for (int y = height; y < page->height(); ++y)
        for (int x : {200, 270, 340})
            if (page->pixel(x, y) != white)
                FAIL() << "region pixel " << x << "," << y;
}

TEST(PageStitcherTest, RoundedWindowCornersStayOutOfTheMiddle)
{
    const int width = 400, height = 420, end = 1000, corner = 8;
    // White margins at both sides; the bottom rows of the window are rounded,
    // so the desktop shows at the first and last pixel of each.
    const Fixed rounded = [&](int x, int y) -> std::optional<quint32> {
        if (x == 0 || x == width - 1)
            return y >= height - corner ? 0xFF101010u : white;
        return std::nullopt;
    };
    const std::optional<QImage> page = scrolled(width, height, 300, end, rounded).image();
    ASSERT_TRUE(page);
    // The margins never move, so they are painted white after the first
    // piece, the last frame's corners included.
    EXPECT_EQ(*page, drawn(width, end + height, [&](int x, int y) { return x == 0 || x == width - 1 ? white : paper(x, y); }));
}

TEST(PageStitcherTest, FewMovingColumnsAreNoScrollAndANarrowStripKeepsItsSurroundings)
{
    // The page scrolls only in columns [from, from + moving); the rest is a
    // still pattern, the same in every row.
    struct Case {
        int width;
        int moving;
        std::optional<bool> painted; // none: the frame answers `same`
    };
    const Case cases[] = {
        {400, 12, std::nullopt},
        {1000, 30, std::nullopt},
        {1000, 80, false}, // under a tenth: the still mask is cleared
        {1000, 160, true},
        {300, 20, false}, // 160 wide or more: cleared under a tenth (30)
        {140, 20, true},  // narrower than 160: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.moving << " moving");
        const int height = 300, from = 40;
        const auto pattern = [](int x) { return 0xFF000000u | (mix(quint32(x % 5), 0) & 0x00FFFFFFu); };
        const Fixed still = [&](int x, int) -> std::optional<quint32> {
            if (x >= from && x < from + c.moving)
                return std::nullopt;
            return pattern(x);
        };
        PageStitcher stitcher = *PageStitcher::make(c.width, height);
        const QImage first = frameAt(c.width, height, 0, still);
        ASSERT_EQ(stitcher.add(first), Added{Added::Kind::first});
        const Added second = stitcher.add(frameAt(c.width, height, 200, still));
        if (!c.painted) {
            EXPECT_EQ(second, Added{Added::Kind::same});
            continue;
        }
        ASSERT_EQ(second, Added::moved(200));
        ASSERT_EQ(stitcher.add(frameAt(c.width, height, 400, still)), Added::moved(200));
        const std::optional<QImage> page = stitcher.image();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->height(), 400 + height);
        const quint32 background =
            PageStitcher::dominant(reinterpret_cast<const quint32*>(first.constBits()), qsizetype(c.width) * height);
        // Rows of the later pieces, outside the moving strip.
        for (int y : {height + 20, 400 + height - 1})
            for (int x = 0; x < c.width; ++x)
                if (!still(x, y))
                    continue;
                else if (page->pixel(x, y) != (*c.painted ? background : pattern(x)))
                    FAIL() << "pixel " << x << "," << y;
    }
}

// A page of plain colour bands beside a classic scroll bar: every row of
// the page is one colour, so only the bands' edges tell how far it moved,
// while the thumb moves by an amount of its own in the columns beside it.
TEST(PageStitcherTest, PlainBandsBesideAMovingScrollBarJoinByTheirEdges)
{
    struct Case {
        int height, pageHeight, step, band, bar;
    };
    const Case cases[] = {
        {400, 2000, 200, 40, 15}, // a long thumb that moves far
        {400, 1200, 300, 40, 15}, // a third of the page per frame
        {400, 8000, 150, 40, 15}, // a short thumb
        {400, 2000, 170, 40, 15}, // steps that are no whole number of bands
        {600, 3000, 420, 60, 15}, // taller bands and frames
        {400, 2000, 200, 40, 0},  // no scroll bar: every row one colour
    };
    const int width = 640, arrows = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " of " << c.pageHeight << ", step " << c.step << ", bar "
                                        << c.bar);
        const auto bandColour = [&](int pageRow) {
            const quint32 i = quint32(pageRow / c.band);
            return 0xFF000000u | (mix(i, 99) & 0x00FFFFFFu);
        };
        const auto frame = [&](int scroll) {
            const int thumbTop = arrows + (c.height - 2 * arrows) * scroll / c.pageHeight;
            const int thumbEnd = thumbTop + (c.height - 2 * arrows) * c.height / c.pageHeight;
            return drawn(width, c.height, [&](int x, int y) -> quint32 {
                if (x < width - c.bar)
                    return bandColour(scroll + y);
                if (y < arrows || y >= c.height - arrows)
                    return 0xFF505050u + quint32((x + y) % 3); // the arrow buttons
                const bool inset = x < width - c.bar + 2 || x >= width - 2;
                return !inset && y >= thumbTop && y < thumbEnd ? 0xFFC1C1C1u : 0xFFF1F1F1u;
            });
        };
        PageStitcher stitcher = *PageStitcher::make(width, c.height);
        ASSERT_EQ(stitcher.add(frame(0)), Added{Added::Kind::first});
        const int end = c.pageHeight - c.height;
        for (int at = 0; at < end;) {
            const int next = std::min(at + c.step, end);
            ASSERT_EQ(stitcher.add(frame(next)), Added::moved(next - at)) << "to " << next;
            at = next;
        }
        const std::optional<QImage> page = stitcher.image();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->size(), QSize(width, c.pageHeight));
        for (int y = 0; y < page->height(); ++y)
            for (int x : {0, 300, width - c.bar - 1})
                if (page->pixel(x, y) != bandColour(y))
                    FAIL() << "pixel " << x << "," << y;
    }
}

// A page of text beside a browser's scroll bar: the page's rows are told
// apart by most of their pixels, so whole rows find the shift at once, while
// the thumb moves down the bar by an amount of its own. It shows once, where
// the first frame had it; every later piece paints the bar's columns over.
TEST(PageStitcherTest, AScrollBarThumbShowsOnceOnAPageOfText)
{
    struct Case {
        int width, height, pageHeight, step, bar;
        bool left = false; // a right-to-left page keeps its bar on the left
    };
    const Case cases[] = {
        {1280, 720, 6000, 600, 15},       // a classic bar, a thumb of an eighth
        {1280, 720, 2400, 500, 15},       // a long thumb that moves far
        {640, 480, 12000, 300, 8},        // a thin bar, a short thumb
        {1280, 720, 6000, 600, 15, true}, // the bar on the left
    };
    constexpr quint32 track = 0xFFF1F1F1u, thumb = 0xFFC1C1C1u;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "×" << c.height << " of " << c.pageHeight << ", bar " << c.bar
                                        << (c.left ? " left" : ""));
        const int thumbLength = c.height * c.height / c.pageHeight;
        const auto inBar = [&](int x) { return c.left ? x < c.bar : x >= c.width - c.bar; };
        const auto frame = [&](int scroll) {
            const int thumbTop = (c.height - thumbLength) * scroll / (c.pageHeight - c.height);
            return drawn(c.width, c.height, [&](int x, int y) {
                if (!inBar(x))
                    return paper(x, scroll + y);
                return y >= thumbTop && y < thumbTop + thumbLength ? thumb : track;
            });
        };
        PageStitcher stitcher = *PageStitcher::make(c.width, c.height);
        ASSERT_EQ(stitcher.add(frame(0)), Added{Added::Kind::first});
        const int end = c.pageHeight - c.height;
        for (int at = 0; at < end;) {
            const int next = std::min(at + c.step, end);
            ASSERT_EQ(stitcher.add(frame(next)), Added::moved(next - at)) << "to " << next;
            at = next;
        }
        const std::optional<QImage> page = stitcher.image();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->size(), QSize(c.width, c.pageHeight));
        // The page's own columns nearest the bar and at the far edge are
        // never painted over.
        const int nearBar = c.left ? c.bar : c.width - c.bar - 1;
        const int farEdge = c.left ? c.width - 1 : 0;
        const int barMiddle = c.left ? c.bar / 2 : c.width - c.bar / 2 - 1;
        int thumbRows = 0;
        for (int y = 0; y < page->height(); ++y) {
            for (int x : {farEdge, c.width / 2, nearBar})
                if (page->pixel(x, y) != paper(x, y))
                    FAIL() << "pixel " << x << "," << y;
            thumbRows += page->pixel(barMiddle, y) == thumb;
        }
        EXPECT_EQ(thumbRows, thumbLength);
    }
}

// Which row of `page` every row of `stitched` shows (-1: none), read by the
// rows' pixels; the page's rows all differ.
QList<int> rowsShown(const QImage& stitched, const QImage& page)
{
    QHash<QByteArray, int> rowOf;
    const auto bytes = [](const QImage& image, int y) {
        return QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    };
    for (int y = 0; y < page.height(); ++y)
        rowOf.insert(bytes(page, y), y);
    QList<int> shown;
    for (int y = 0; y < stitched.height(); ++y)
        shown.append(rowOf.value(bytes(stitched, y), -1));
    return shown;
}

// Every row of the page once, in order: no row missing, none twice.
void expectRowForRow(const QImage& stitched, const QImage& page)
{
    ASSERT_EQ(stitched.width(), page.width());
    const QList<int> shown = rowsShown(stitched, page);
    for (int y = 0; y < shown.size(); ++y)
        if (shown[y] != y) {
            QString around;
            for (int k = std::max(0, y - 2); k < std::min<int>(int(shown.size()), y + 4); ++k)
                around += QStringLiteral(" %1").arg(shown[k]);
            FAIL() << "row " << y << " of the stitched page shows page row " << shown[y] << " (rows from " << y - 2
                   << ":" << around.toStdString() << "), " << stitched.height() << " rows for " << page.height();
        }
    EXPECT_EQ(stitched.height(), page.height()) << "rows missing at the end";
}

TEST(PageStitcherTest, APageStitchedFromItsFramesIsThatPageRowForRow)
{
    // Pages whose sections reach the window's sides (the first and last
    // pixels change from row to row, as full-width banners and coloured
    // sections make them), scrolled by the steps a browser takes (three
    // quarters of the view, the last one shorter) and by uneven wheel steps,
    // under a sticky header or none.
    struct Case {
        const char* what;
        int height, header;
        QList<int> steps;
    };
    const Case cases[] = {
        {"three-quarter steps", 400, 0, {300, 300, 300, 180}},
        {"steps of 0.85 of the view", 400, 0, {340, 340, 340, 100}},
        {"a sticky header, three-quarter steps", 400, 60, {255, 255, 255, 90}},
        {"a sticky header, the steps a browser takes", 600, 80, {450, 450, 450, 217}},
        {"uneven wheel steps", 480, 0, {137, 391, 251, 360, 17 + 3}},
        {"uneven wheel steps under a header", 480, 48, {137, 391, 251, 360, 20}},
    };
    const int width = 640;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int end = 0;
        for (int step : c.steps)
            end += step;
        const auto header = [&](int x, int y) -> std::optional<quint32> {
            if (y < c.header)
                return 0xFF000000u | (0x203040u + quint32(y) * 0x10000u + quint32((x * 5) % 11));
            return std::nullopt;
        };
        std::optional<PageStitcher> stitcher = PageStitcher::make(width, c.height);
        ASSERT_TRUE(stitcher);
        ASSERT_EQ(stitcher->add(frameAt(width, c.height, 0, header)), Added{Added::Kind::first});
        int at = 0;
        for (int step : c.steps) {
            at += step;
            ASSERT_EQ(stitcher->add(frameAt(width, c.height, at, header)), Added::moved(step)) << "at " << at;
        }
        const std::optional<QImage> stitched = stitcher->image();
        ASSERT_TRUE(stitched);
        // The page as one would read it: the header once at the top, then
        // every row of the page below it.
        const QImage page = drawn(width, end + c.height, [&](int x, int y) {
            if (const std::optional<quint32> own = header(x, y))
                return *own;
            return paper(x, y);
        });
        stitched->save(QStringLiteral("/tmp/stitched-%1.png").arg(QString(c.what).replace(' ', '-')));
        expectRowForRow(*stitched, page);
    }
}

TEST(PageStitcherTest, StaticRules)
{
    // The row hash: FNV-1a over whole words.
    const QImage row = drawn(2, 1, [](int x, int) { return x == 0 ? 0x01020304u : 0xA0B0C0D0u; });
    quint64 h = 0xcbf29ce484222325ULL;
    h = (h ^ 0x01020304u) * 0x100000001b3ULL;
    h = (h ^ 0xA0B0C0D0u) * 0x100000001b3ULL;
    EXPECT_EQ(PageStitcher::read(row)->rows, QList<quint64>{h});
    EXPECT_FALSE(PageStitcher::read(QImage()));

    // nearlySame: fewer than 0.015 × the first length of positions differ.
    QList<quint64> a(200, 7);
    QList<quint64> b = a;
    b[0] = b[1] = 8;
    EXPECT_TRUE(PageStitcher::nearlySame(a, b)); // 2 < 3
    b[2] = 8;
    EXPECT_FALSE(PageStitcher::nearlySame(a, b));
    EXPECT_TRUE(PageStitcher::nearlySame(a, b.mid(0, 2) + QList<quint64>(0)));
    EXPECT_FALSE(PageStitcher::nearlySame({}, {}));

    // Corner rows: a band of 96 rows above a ≥ 384, a ÷ 4 below, none under 4.
    struct Corner {
        int above;
        int differing; // rows counted up from `above`, 1-based: this one's first pixel differs
        int answer;
    };
    const Corner corners[] = {{500, 90, 90}, {500, 98, 0}, {500, 97, 96}, {400, 1, 1}, {100, 25, 25}, {100, 27, 0}, {3, 1, 0}};
    for (const Corner& c : corners) {
        SCOPED_TRACE(testing::Message() << "above " << c.above << ", row " << c.differing);
        const QImage image = drawn(5, 600, [&](int x, int y) { return x == 0 && y == c.above - c.differing ? 1u : 2u; });
        EXPECT_EQ(PageStitcher::cornerRows(reinterpret_cast<const quint32*>(image.constBits()), 5, c.above), c.answer);
    }

    // dominant: every 97th word.
    std::vector<quint32> words(97 * 5, 1);
    words[0] = words[97] = words[194] = 9;
    EXPECT_EQ(PageStitcher::dominant(words.data(), qsizetype(words.size())), 9u);
    EXPECT_EQ(PageStitcher::dominant(words.data(), 0), 0xFFFFFFFFu);
}

} // namespace
} // namespace tolvan
