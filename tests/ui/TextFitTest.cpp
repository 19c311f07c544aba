#include "ui/TextFit.h"

#include "Looks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace tolvan {
namespace {

TEST(TextFit, TextStaysInItsLinesAndWidthAndKeepsBothEndsWhenShortened)
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const QString longName = QStringLiteral("Quarterly report of the northern region, final draft, second revision");
    struct Case {
        const char* name;
        QString text;
        int width;
        int count;
        QStringList expected; // empty: only the rules below
    };
    const Case cases[] = {
        {"fits", QStringLiteral("Project A"), 200, 2, {QStringLiteral("Project A")}},
        {"breaks", QStringLiteral("line\nbreak\ttab"), 300, 1, {QStringLiteral("line break tab")}},
        {"wraps", QStringLiteral("three short words"), metrics.horizontalAdvance(QStringLiteral("three short")) + 2, 2,
         {QStringLiteral("three short"), QStringLiteral("words")}},
        {"long two lines", longName, 140, 2, {}},
        {"long one line", longName, 140, 1, {}},
        {"no room", longName, 0, 0, {}},
    };
    for (const test::Theme& theme : test::themes) {
        const QPalette palette = test::settingsPalette(theme.dark);
        int top = 0;
        QImage sheet(160, 200, QImage::Format_RGB32);
        sheet.fill(palette.color(QPalette::Window));
        QPainter painter(&sheet);
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::WindowText));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QStringList lines = TextFit::lines(c.text, font, c.width, c.count);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), std::max(1, c.count));
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(lines, c.expected);
            }
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), std::max(1, c.width)) << line.toStdString();
                painter.drawText(QPoint(4, top + metrics.ascent()), line);
                top += metrics.height();
            }
            top += 6;
            if (c.text == longName && c.width > 0) {
                const QString joined = lines.join(u' ');
                EXPECT_TRUE(joined.contains(u'…'));
                EXPECT_TRUE(joined.startsWith(QStringLiteral("Quar")));
                EXPECT_TRUE(joined.endsWith(QStringLiteral("sion")));
            }
        }
        painter.end();
        test::save(sheet, QStringLiteral("text-fit"), theme);
        // Every line drawn stays inside the widest box it was fitted to.
        const QRect ink = test::inkBounds(sheet, palette.color(QPalette::WindowText), palette.color(QPalette::Window));
        EXPECT_LE(ink.right(), 4 + 300);
        EXPECT_GT(ink.height(), 5 * metrics.height());
    }
}

TEST(TextFit, OneLineTurnsEveryBreakIntoASpace)
{
    for (const char16_t breaker : {u'\n', u'\r', u'\t', u'\u2028', u'\u2029', u'\v', u'\f', u'\u0085'})
        EXPECT_EQ(TextFit::oneLine(QStringLiteral("a") + QChar(breaker) + QStringLiteral("b")), QStringLiteral("a b"))
            << int(breaker);
    EXPECT_EQ(TextFit::oneLine(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
} // namespace tolvan
