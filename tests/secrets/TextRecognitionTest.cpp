#include "platform/Platform.h"
#include "platform/TesseractTextReader.h"
#include "secrets/SecretScanner.h"

#include "RenderedText.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

namespace tolvan {
namespace {

using namespace SecretScanner;
using test::renderText;

const QStringList english{QStringLiteral("en-US")};

using SecretScanner::readTiles;
using SecretScanner::recognize;

// Reads with the loaded platform's recognizer, as the program does.
Reading recognize(const QImage& image, const QStringList& languages)
{
    return SecretScanner::recognize(image, languages, Platform::shared().textReader());
}

Reading readTiles(const QImage& image, const QStringList& languages)
{
    return SecretScanner::readTiles(image, languages, Platform::shared().textReader());
}

OCRLine line(QRectF rect, float confidence, bool cut = false, QString raw = {})
{
    OCRLine l;
    l.raw = raw;
    l.rect = rect;
    l.confidence = confidence;
    l.cut = cut;
    return l;
}

TEST(TextRecognitionTest, readsScreenTextAndPlacesWords)
{
    const QStringList text{QStringLiteral("const total = fetchCount(user);"),
                           QStringLiteral("export API_HOST=build.example.org")};
    struct Case {
        int pixelSize;
        bool dark;
    };
    for (const Case c : {Case{13, false}, Case{13, true}, Case{26, false}, Case{26, true}}) {
        SCOPED_TRACE(testing::Message() << c.pixelSize << (c.dark ? " dark" : " light"));
        const auto drawn = renderText(text, c.pixelSize, c.dark);
        const Reading read = recognize(drawn.image, english);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 2);
        // Boxes hug the ink; drawn extents include the glyphs' side bearings.
        const double slack = 3.5 * c.pixelSize / 13;
        for (qsizetype i = 0; i < 2; ++i) {
            const OCRLine& l = (*read)[i];
            EXPECT_EQ(l.raw, text[i]);
            EXPECT_GT(l.confidence, 0.4f);
            EXPECT_LE(l.confidence, 1.0f);
            EXPECT_FALSE(l.cut);
            EXPECT_NEAR(l.rect.left(), drawn.lineRects[i].left(), slack);
            EXPECT_NEAR(l.rect.right(), drawn.lineRects[i].right(), slack);
            // The last word as a whole, then a piece inside it.
            const qsizetype start = text[i].lastIndexOf(u' ') + 1;
            const qsizetype length = text[i].size() - start;
            const auto word = l.box(start, length);
            ASSERT_TRUE(word);
            const QRectF drawnWord = drawn.span(i, text[i], start, length);
            EXPECT_NEAR(word->left(), drawnWord.left(), slack);
            EXPECT_NEAR(word->right(), drawnWord.right(), slack);
            EXPECT_LT(word->top(), drawn.lineRects[i].center().y());
            EXPECT_GT(word->bottom(), drawn.lineRects[i].center().y());
            const auto inner = l.box(start + 4, 3);
            ASSERT_TRUE(inner);
            const QRectF drawnInner = drawn.span(i, text[i], start + 4, 3);
            const double charWidth = drawnWord.width() / double(length);
            EXPECT_NEAR(inner->left(), drawnInner.left() - 2 * charWidth, slack);
            EXPECT_NEAR(inner->right(), drawnInner.right() + charWidth, slack);
            EXPECT_FALSE(l.box(start, 0));
        }
    }
}

TEST(TextRecognitionTest, blankAndBadImages)
{
    QImage grey(300, 80, QImage::Format_Grayscale8);
    grey.fill(128);
    const Reading blank = recognize(grey, english);
    ASSERT_TRUE(blank.has_value());
    EXPECT_TRUE(blank->isEmpty());

    EXPECT_EQ(recognize(QImage(), english).error(), ReadFailure::readFailed);
    EXPECT_EQ(recognize(QImage(0, 0, QImage::Format_RGB32), english).error(), ReadFailure::readFailed);
    // A language the recognizer has no data for cannot be read at all.
    EXPECT_EQ(recognize(grey, {QStringLiteral("de-DE")}).error(), ReadFailure::unavailable);
    EXPECT_EQ(recognize(grey, {}).error(), ReadFailure::unavailable);

    // A very wide strip is read, not refused.
    const auto wide = renderText({QStringLiteral("far right side")}, 16, false, QSize(16000, 200), {15000, 80});
    const Reading strip = recognize(wide.image, english);
    ASSERT_TRUE(strip.has_value());
    ASSERT_EQ(strip->size(), 1);
    EXPECT_EQ(strip->first().raw, QStringLiteral("far right side"));
}

TEST(TextRecognitionTest, missingLanguageDataMeansUnavailable)
{
    const auto drawn = renderText({QStringLiteral("hello world")}, 16, false);
    QTemporaryDir empty;
    for (const QByteArray& prefix : {empty.path().toUtf8(), QByteArray()}) {
        test::ScopedEnv env("TESSDATA_PREFIX", prefix);
        TesseractTextReader reader(2);
        const Reading read = recognize(drawn.image, english, reader);
        if (prefix.isEmpty() && read.has_value())
            continue; // an empty setting may fall back to the installed data
        ASSERT_FALSE(read.has_value()) << prefix.constData();
        EXPECT_EQ(read.error(), ReadFailure::unavailable);
        // It stays so, at once, for every later read.
        EXPECT_EQ(recognize(drawn.image, english, reader).error(), ReadFailure::unavailable);
    }
}

// At the end of the program the engines end while their library's own
// statics are still there: a closed reader has none left, a read under way
// when it closes leaves none behind, and no read starts new ones.
TEST(TextRecognitionTest, aClosedReaderEndsItsEnginesAndReadsNoMore)
{
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("line %1 of the terminal: export VALUE_%1=something").arg(i));
    const auto drawn = renderText(many, 14, false);
    TesseractTextReader reader(2);
    const Reading whole = recognize(drawn.image, english, reader);
    ASSERT_TRUE(whole.has_value());
    EXPECT_GT(reader.engineCount(), 0);

    // Closed while a read is under way, whenever in it that falls: the read
    // either ended first or stops, never with a part, and never as if the
    // engine were unavailable (which the log would report as a fault).
    std::optional<Reading> during;
    std::thread reading([&] { during = recognize(drawn.image, english, reader); });
    reader.close();
    reading.join();
    ASSERT_TRUE(during);
    if (!during->has_value())
        EXPECT_EQ(during->error(), ReadFailure::stopped);
    else
        EXPECT_EQ(during->value().size(), whole->size());
    EXPECT_EQ(reader.engineCount(), 0);

    EXPECT_EQ(recognize(drawn.image, english, reader).error(), ReadFailure::stopped);
    EXPECT_EQ(reader.engineCount(), 0);
    reader.close(); // twice is once
    EXPECT_EQ(reader.engineCount(), 0);
}

// An idling program gives its engines back: none stay, a read under way
// keeps its own to the end, and later reads start new ones and read the same.
TEST(TextRecognitionTest, engineReleaseForIdlingLeavesReadsUnchanged)
{
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QStringLiteral("line %1 of the terminal: export VALUE_%1=something").arg(i));
    const auto drawn = renderText(many, 14, false);
    TesseractTextReader reader(2);
    const auto texts = [](const Reading& read) {
        QStringList out;
        for (const auto& line : *read)
            out.append(line.raw);
        return out;
    };
    const Reading whole = recognize(drawn.image, english, reader);
    ASSERT_TRUE(whole.has_value());
    EXPECT_GT(reader.engineCount(), 0);
    reader.releaseIdle();
    EXPECT_EQ(reader.engineCount(), 0);

    std::optional<Reading> during;
    std::thread reading([&] { during = recognize(drawn.image, english, reader); });
    reader.releaseIdle();
    reading.join();
    ASSERT_TRUE(during && during->has_value());
    EXPECT_EQ(texts(*during), texts(whole));
    reader.releaseIdle();
    EXPECT_EQ(reader.engineCount(), 0);

    const Reading again = recognize(drawn.image, english, reader);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(texts(again), texts(whole));
    EXPECT_GT(reader.engineCount(), 0);
}

TEST(TextRecognitionTest, inkSegmentsFollowTextNotBorders)
{
    QImage grey(200, 200, QImage::Format_Grayscale8);
    grey.fill(255);
    // A panel border runs through every row: not ink.
    for (int y = 0; y < 200; ++y)
        grey.setPixel(140, y, 0);
    auto blot = [&](int x, int y, int w, int h) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                grey.setPixel(xx, yy, (xx + yy) % 2 ? 0 : 255);
    };
    // One band, two segments far apart. Ink starts where the pixels change,
    // so a segment takes in the column before its first blot.
    blot(10, 10, 20, 8);
    blot(34, 10, 20, 8); // a blank of 4 columns: the same segment
    blot(90, 10, 30, 8);
    // A band one blank row below: its own band.
    blot(10, 19, 40, 8);
    // Specks and hairlines are not text.
    blot(10, 40, 40, 2);
    // A tall block with the sparse ink of text: several touching lines.
    for (int y = 60; y < 110; ++y)
        for (int x = 150; x < 190; x += 5)
            if ((y + x / 5) % 3 != 0)
                grey.setPixel(x, y, 0);
    // A block that is ink nearly everywhere is a picture: no text.
    blot(20, 130, 100, 50);
    using Segment = TesseractTextReader::Segment;
    EXPECT_EQ(TesseractTextReader::inkSegments(grey),
              (QList<Segment>{{QRect(9, 10, 46, 8), 0, false},
                              {QRect(89, 10, 32, 8), 0, false},
                              {QRect(9, 19, 42, 8), 1, false},
                              {QRect(149, 60, 38, 50), 2, true}}));
    grey.fill(90);
    EXPECT_TRUE(TesseractTextReader::inkSegments(grey).isEmpty());
}

TEST(TextRecognitionTest, tileLayout)
{
    auto tops = [](int height) {
        QList<int> out;
        for (const QRect& t : tiles(QSize(100, height)))
            out.append(t.top());
        return out;
    };
    auto lefts = [](int width) {
        QList<int> out;
        for (const QRect& t : tiles(QSize(width, 100)))
            out.append(t.left());
        return out;
    };
    EXPECT_EQ(tops(7401), (QList<int>{0, 3500, 3501}));
    EXPECT_EQ(tops(7400), (QList<int>{0, 3500}));
    EXPECT_EQ(lefts(8000), (QList<int>{0, 2200, 4100}));
    EXPECT_EQ(lefts(3901), (QList<int>{0, 1}));
    EXPECT_EQ(tiles(QSize(3900, 3900)), (QList<QRect>{QRect(0, 0, 3900, 3900)}));
    EXPECT_EQ(tiles(QSize(200, 100)), (QList<QRect>{QRect(0, 0, 200, 100)}));
    // Row by row, every last tile ending at the image's edge.
    const QList<QRect> grid = tiles(QSize(8000, 7401));
    ASSERT_EQ(grid.size(), 9);
    EXPECT_EQ(grid[1].topLeft(), QPoint(2200, 0));
    EXPECT_EQ(grid[3].topLeft(), QPoint(0, 3500));
    EXPECT_EQ(grid.last().right() + 1, 8000);
    EXPECT_EQ(grid.last().bottom() + 1, 7401);
    EXPECT_TRUE(tiles(QSize()).isEmpty());
}

TEST(TextRecognitionTest, mergeOfTileLines)
{
    const QRectF a(0, 0, 100, 20);
    // Equal confidence: the earlier survives; higher confidence wins.
    auto merged = mergeTileLines({line(a, 0.5f, false, "first"), line(a.translated(10, 0), 0.5f, false, "second"),
                                  line(a.translated(300, 0), 0.3f, false, "low"),
                                  line(a.translated(305, 0), 0.9f, false, "high")});
    QStringList raws;
    for (const OCRLine& l : merged)
        raws << l.raw;
    EXPECT_EQ(raws, (QStringList{"high", "first"}));

    // A fragment under a whole line goes; fragments nothing covers stay,
    // both of them, after the whole lines.
    merged = mergeTileLines({line(QRectF(0, 100, 60, 20), 0.9f, true, "fragment"),
                             line(QRectF(0, 100, 200, 20), 0.4f, false, "whole"),
                             line(QRectF(500, 100, 60, 20), 0.9f, true, "left part"),
                             line(QRectF(520, 100, 60, 20), 0.9f, true, "right part")});
    raws.clear();
    for (const OCRLine& l : merged)
        raws << l.raw;
    EXPECT_EQ(raws, (QStringList{"whole", "left part", "right part"}));
    // Less than half of the smaller overlapping is a different line.
    EXPECT_EQ(mergeTileLines({line(QRectF(0, 0, 100, 20), 0.9f), line(QRectF(0, 11, 100, 20), 0.8f)}).size(), 2);
}

TEST(TextRecognitionTest, wordAwareBoxes)
{
    const QString text = QStringLiteral("key abcdefghij end");
    const QList<TextReader::Word> words{{0, 3, QRectF(0, 0, 30, 10)},
                                        {4, 10, QRectF(40, 0, 100, 10)},
                                        {15, 3, QRectF(150, 0, 30, 10)}};
    struct Case {
        TextRange range;
        std::optional<QRectF> box;
    };
    const Case cases[] = {
        {{4, 10}, QRectF(40, 0, 100, 10)},   // the whole word
        {{8, 2}, QRectF(60, 0, 50, 10)},     // inside: 2 before, 1 after
        {{4, 1}, QRectF(40, 0, 20, 10)},     // at its start: never left of it
        {{13, 1}, QRectF(110, 0, 30, 10)},   // at its end: never right of it
        {{0, 18}, QRectF(0, 0, 180, 10)},    // several words: the union
        {{2, 4}, QRectF(0, 0, 70, 10)},      // across a blank
        {{3, 1}, std::nullopt},              // only the blank
        {{5, 0}, std::nullopt},              // empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.start << "+" << c.range.length);
        EXPECT_EQ(wordAwareBox(c.range, text, words), c.box);
    }
    EXPECT_EQ(wordAwareBox({0, 3}, QString(), words), std::nullopt);
    // A word the recognizer could not place adds nothing.
    EXPECT_EQ(wordAwareBox({0, 18}, text, {words[1]}), QRectF(40, 0, 100, 10));
    EXPECT_EQ(wordAwareBox({0, 3}, text, {}), std::nullopt);
}

TEST(TextRecognitionTest, tilesOfALargeImageMergeBackIntoWholeLines)
{
    // 4500 wide: tiles at 0 and 600. The line crosses the first tile's right
    // edge (cut there) and lies whole in the second.
    const auto drawn = renderText({QStringLiteral("across the tile border")}, 20, false, QSize(4500, 120), {3700, 40});
    const Reading read = readTiles(drawn.image, english);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->first().raw, QStringLiteral("across the tile border"));
    EXPECT_FALSE(read->first().cut);
    EXPECT_NEAR(read->first().rect.left(), 3700, 4);
    const auto box = read->first().box(0, 6);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->left(), 3700, 4);
}

} // namespace
} // namespace tolvan
