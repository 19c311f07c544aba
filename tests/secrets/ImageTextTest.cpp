#include "secrets/ImageText.h"
#include "secrets/SecretScanner.h"
#include "platform/Platform.h"

#include "RenderedText.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

// A line in a monospace grid: 10 pixels a character, 20 high.
OCRLine gridLine(const QString& raw, double x, double y, float confidence = 0.9f)
{
    OCRLine l;
    l.raw = raw;
    l.rect = QRectF(x, y, raw.size() * 10.0, 20);
    l.confidence = confidence;
    l.box = [x, y](qsizetype start, qsizetype length) -> std::optional<QRectF> {
        return QRectF(x + start * 10.0, y, length * 10.0, 20);
    };
    return l;
}

const QRectF bounds(0, 0, 1000, 600);

TEST(ImageTextTest, LayoutOfRowsColumnsAndParagraphs)
{
    const auto text = ImageText::text({gridLine("def main():", 20, 100), gridLine("return value", 60, 125),
                                       gridLine("right column", 900, 100), gridLine("after a gap", 20, 200)},
                                      {}, bounds);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "def main():            right column\n"
                     "    return value\n"
                     "\n"
                     "after a gap");
    // Far to the right alone: indented 60 at most.
    EXPECT_EQ(ImageText::text({gridLine("alone on the far right", 990, 100), gridLine("x", 20, 300)}, {}, QRectF(0, 0, 2000, 600)),
              QString(60, u' ') + "alone on the far right\n\nx");
}

TEST(ImageTextTest, NothingWithoutEnoughText)
{
    struct Case {
        const char* name;
        QList<OCRLine> lines;
        QList<QRectF> hiding;
    };
    const Case cases[] = {
        {"low confidence", {gridLine("plenty of words on this line", 20, 100, 0.39f)}, {}},
        {"one short word", {gridLine("hello", 20, 100)}, {}},
        {"two long words", {gridLine("internationalization documentation", 20, 100)}, {}},
        {"only hidden", {}, {QRectF(20, 100, 200, 20)}},
        {"markers do not count", {gridLine("a b", 20, 100)}, {QRectF(20, 200, 200, 20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageText::text(c.lines, c.hiding, bounds), std::nullopt);
    }
}

TEST(ImageTextTest, HiddenValuesBecomeMarkers)
{
    // "DB_PASSWORD = hunter2 again" with the value and the next word hidden.
    const OCRLine line = gridLine("DB_PASSWORD = hunter2 again visible", 20, 100);
    const QRectF value(20 + 14 * 10, 95, 13 * 10, 30); // "hunter2 again"
    EXPECT_EQ(ImageText::text({line}, {value}, bounds), "DB_PASSWORD = [hidden] visible");
    // Part of a word: only the characters whose centres lie inside.
    EXPECT_EQ(ImageText::text({line}, {QRectF(20 + 16 * 10, 95, 30, 30)}, bounds),
              "DB_PASSWORD = hu[hidden]r2 again visible");
    // A hidden rectangle over no text stands on its own row; right after a
    // marker it is not repeated.
    const auto alone = ImageText::text({line}, {value, QRectF(20, 300, 200, 20), QRectF(225, 300, 40, 20)}, bounds);
    EXPECT_EQ(alone, "DB_PASSWORD = [hidden] visible\n\n[hidden]");
}

TEST(ImageTextTest, EdgesRepairsAndTheCap)
{
    const QRectF box(0, 0, 400, 300);
    const QList<OCRLine> body{gridLine("three words here", 40, 100), gridLine("and more below", 40, 125)};
    // A letter fragment at the side goes; digits at the side stay.
    auto withFragment = body;
    withFragment.append(gridLine("ab", 0, 150));
    EXPECT_EQ(ImageText::text(withFragment, {}, box), "three words here\nand more below");
    withFragment.last() = gridLine("1234", 0, 150);
    EXPECT_EQ(ImageText::text(withFragment, {}, box), "    three words here\n    and more below\n1234");
    // A short line at the top edge goes.
    OCRLine top = gridLine("cut at the top", 40, 1);
    top.rect.setHeight(10);
    auto withTop = body;
    withTop.prepend(top);
    EXPECT_EQ(ImageText::text(withTop, {}, box), "three words here\nand more below");

    // Dashes inside words become hyphens, look-alike letters Latin.
    EXPECT_EQ(ImageText::text({gridLine(QString::fromUtf8("re\u2014run \u0440roject \u2014 now"), 20, 100)}, {}, bounds),
              "re-run project \u2014 now");

    // Many lines: the cap's notice ends the text.
    QList<OCRLine> many;
    for (int i = 0; i < 400; ++i)
        many.append(gridLine(QString("line %1 of many words here").arg(i, 3, 10, QChar(u'0')), 20, 30.0 * i));
    const auto capped = ImageText::text(many, {}, QRectF(0, 0, 1000, 12000));
    ASSERT_TRUE(capped);
    EXPECT_LE(capped->size(), 6100);
    EXPECT_TRUE(capped->endsWith(" more lines not shown"));
    EXPECT_FALSE(capped->endsWith(u'\n'));
    const QString first(7000, u'x');
    EXPECT_EQ(ImageText::text({gridLine(first + " y z", 20, 100)}, {}, QRectF(0, 0, 80000, 600)),
              "… 1 more lines not shown");
}

TEST(ImageTextTest, RealRecognitionWithAHiddenValue)
{
    const QStringList shown{"DB_HOST=db.internal.example", "DB_PASSWORD=Tr0ub4dor-and-3", "echo ready now"};
    const auto drawn = test::renderText(shown, 16, false);
    const auto lines = SecretScanner::recognize(drawn.image, {"en-US"}, Platform::shared().textReader());
    ASSERT_TRUE(lines.has_value());
    const qsizetype at = shown[1].indexOf(u'=') + 1;
    const QRectF value = drawn.span(1, shown[1], at, shown[1].size() - at).adjusted(-2, -3, 2, 3);
    const auto text = ImageText::text(*lines, {value}, QRectF(drawn.image.rect()));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "DB_HOST=db.internal.example\nDB_PASSWORD=[hidden]\necho ready now");
    EXPECT_FALSE(text->contains("Tr0ub"));
}

} // namespace
} // namespace tolvan
