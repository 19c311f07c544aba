#include "ui/KeyCap.h"

#include "Looks.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using test::Theme;

TEST(KeyCap, LargeKeysKeepTheirSizeAndShowSymbolAndCaptionInsideTheKey)
{
    struct Case {
        const char* symbol;
        const char* caption;
    };
    const Case cases[] = {{"Super", "right"}, {"Shift", "left"}, {"Ctrl", ""}, {"A", "a long caption"}};
    for (const Theme& theme : test::themes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.symbol) + " " + theme.name);
            KeyCap key(QString::fromUtf8(c.symbol), QString::fromUtf8(c.caption));
            const QImage image = test::looks(key, QStringLiteral("keycap-large-%1").arg(c.symbol), theme);
            EXPECT_EQ(key.size(), QSize(KeyCap::largeWidth, KeyCap::largeHeight));
            EXPECT_EQ(key.sizeHint(), key.size());
            EXPECT_GT(test::colours(image), 8);
            const QPalette& pal = key.palette();
            // The symbol in the text colour, clear of the key's sides.
            const QRect symbol =
                test::inkBounds(image, pal.color(QPalette::WindowText), pal.color(QPalette::Window));
            ASSERT_FALSE(symbol.isEmpty());
            EXPECT_GE(symbol.left(), 3);
            EXPECT_LE(symbol.right(), KeyCap::largeWidth - 4);
            EXPECT_GE(symbol.top(), 3);
            // With a caption the symbol moves up to make room under it.
            if (*c.caption) {
                EXPECT_LT(symbol.bottom(), KeyCap::largeHeight / 2 + 4);
            }
            const QString name = key.accessibleName();
            EXPECT_TRUE(name.startsWith(QString::fromUtf8(c.symbol)));
            EXPECT_TRUE(name.endsWith(QString::fromUtf8(c.caption)));
        }
}

TEST(KeyCap, SmallKeysGrowWithTheirSymbolAndNeverShrinkUnderTwentyPoints)
{
    int previous = 0;
    for (const char* symbol : {"1", "Alt", "Shift", "Super"})
        for (const Theme& theme : test::themes) {
            SCOPED_TRACE(std::string(symbol) + " " + theme.name);
            KeyCap cap(KeyCap::Size::small);
            cap.setSymbol(QString::fromUtf8(symbol));
            const QImage image = test::looks(cap, QStringLiteral("keycap-small-%1").arg(symbol), theme);
            EXPECT_GE(cap.width(), KeyCap::smallMinimumSide);
            EXPECT_GE(cap.height(), KeyCap::smallMinimumSide);
            EXPECT_GE(cap.width(), previous);
            const QPalette& pal = cap.palette();
            const QRect ink = test::inkBounds(image, pal.color(QPalette::WindowText), pal.color(QPalette::Window));
            ASSERT_FALSE(ink.isEmpty());
            // The whole symbol inside the cap, with room to its edges.
            EXPECT_GE(ink.left(), 3);
            EXPECT_LE(ink.right(), cap.width() - 4);
            EXPECT_GE(ink.top(), 2);
            EXPECT_LE(ink.bottom(), cap.height() - 3);
            if (theme.dark)
                previous = cap.width();
        }
    // Single symbols all take the smallest key.
    KeyCap one(KeyCap::Size::small);
    one.setSymbol(QStringLiteral("1"));
    EXPECT_EQ(one.sizeHint().width(), KeyCap::smallMinimumSide);
}

} // namespace
} // namespace tolvan
