#include "ui/IslandFont.h"

#include "Looks.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace tolvan {
namespace {

TEST(IslandFont, OnePointIsOneLogicalPixelAtEveryScreenDensity)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    for (const double points : {9.5, 11.0, 13.0, 15.0, 28.0}) {
        const QFont font = islandFont(points, QFont::DemiBold);
        EXPECT_NEAR(font.pointSizeF() * dpi / 72, points, 0.01) << points;
        EXPECT_EQ(font.weight(), QFont::DemiBold);
    }
    EXPECT_EQ(islandFont(13).weight(), QFont::Normal);
}

TEST(IslandFont, TextAtLargerSizesDrawsTallerAndWithinItsLine)
{
    for (const test::Theme& theme : test::themes) {
        const QPalette palette = test::settingsPalette(theme.dark);
        QImage sheet(260, 120, QImage::Format_RGB32);
        sheet.fill(palette.color(QPalette::Window));
        QPainter painter(&sheet);
        painter.setPen(palette.color(QPalette::WindowText));
        double top = 4;
        int previous = 0;
        for (const double points : {11.0, 13.0, 20.0, 28.0}) {
            const QFont font = islandFont(points);
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            const QRectF line(4, top, 250, metrics.height());
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Island Hg"));
            const QRect ink = test::inkBounds(sheet, palette.color(QPalette::WindowText),
                                              palette.color(QPalette::Window), line.toAlignedRect());
            ASSERT_FALSE(ink.isEmpty()) << points;
            EXPECT_GT(ink.height(), previous) << points;
            EXPECT_LE(ink.height(), points * 1.4) << points;
            previous = ink.height();
            top += metrics.height() + 2;
        }
        painter.end();
        test::save(sheet, QStringLiteral("island-font"), theme);
    }
}

} // namespace
} // namespace tolvan
