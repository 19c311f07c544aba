#include "ui/Symbols.h"

#include "Looks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

using namespace tolvan;

namespace {

// Share of the glyph's pixels that carry ink.
double inked(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 64;
    return double(count) / (image.width() * image.height());
}

} // namespace

TEST(Symbols, EveryNameDrawsAGlyphOfItsOwnAndUnknownNamesADot)
{
    const QStringList names{"viewfinder", "arrow.down.doc", "doc.text.magnifyingglass", "text.bubble",
                            "checkmark.bubble", "pin", "pin.slash", "tray", "tray.and.arrow.up", "hammer",
                            "gearshape", "folder", "chevron.down", "chevron.up", "person.crop.circle", "slider.horizontal.3",
                            "terminal", "keyboard", "mic", "rectangle.topthird.inset.filled", "person.2",
                            "hand.raised", "chart.bar", "info.circle", "questionmark.circle", "arrow.clockwise",
                            "waveform", "text.viewfinder", "lock.shield"};
    const QImage dot = Symbols::glyph(QStringLiteral("no.such.symbol"), 32, Qt::black);
    EXPECT_GT(inked(dot), 0.01);
    QImage sheet(40 * int(names.size()), 40, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QImage glyph = Symbols::glyph(names[i], 32, Qt::black);
        EXPECT_GT(inked(glyph), 0.02) << names[i].toStdString();
        EXPECT_NE(glyph, dot) << names[i].toStdString() << " has no drawing of its own";
        p.drawImage(QPointF(40.0 * double(i) + 4, 4), glyph);
        EXPECT_FALSE(Symbols::icon(names[i]).isNull());
    }
    p.end();
    QDir().mkpath(QStringLiteral("/tmp/symbols-png"));
    sheet.save(QStringLiteral("/tmp/symbols-png/glyphs.png"));
}

TEST(Symbols, GlyphsTakeTheColourTheyAreGivenInBothPalettes)
{
    const QStringList names{"viewfinder", "gearshape", "pin", "tray.and.arrow.up", "mic", "info.circle"};
    for (const bool dark : {false, true}) {
        const QPalette palette = test::settingsPalette(dark);
        const QColor ink = palette.color(QPalette::WindowText);
        QImage sheet(28 * int(names.size()), 28, QImage::Format_RGB32);
        sheet.fill(palette.color(QPalette::Window));
        QPainter p(&sheet);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QImage glyph = Symbols::glyph(names[i], 16, ink, 2);
            EXPECT_EQ(glyph.size(), QSize(32, 32)) << names[i].toStdString();
            EXPECT_EQ(glyph.devicePixelRatio(), 2);
            EXPECT_GT(inked(glyph), 0.02) << names[i].toStdString();
            // Only the colour given, faded at the edges.
            for (int y = 0; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x) {
                    const QColor pixel = glyph.pixelColor(x, y);
                    if (pixel.alpha() > 200) {
                        EXPECT_NEAR(pixel.red(), ink.red(), 3) << names[i].toStdString();
                    }
                }
            p.drawImage(QPointF(28.0 * double(i) + 6, 6), glyph);
        }
        p.end();
        test::save(sheet, QStringLiteral("symbols"), test::themes[dark ? 1 : 0]);
    }
}
