#include "ui/Symbols.h"

#include "Looks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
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

// Every symbol name the program's sources use: Symbols::named("…").
QStringList namesInSources()
{
    static const QRegularExpression named(QStringLiteral(R"re(Symbols::named\("([^"]+)"\))re"));
    QSet<QString> names;
    QDirIterator files(QStringLiteral(TOLVAN_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : named.globalMatch(text))
            names.insert(match.captured(1));
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

TEST(Symbols, EveryNameTheSourcesUseDrawsAGlyphOfItsOwn)
{
    const QStringList names = namesInSources();
    // The sidebar's, the launcher's and the walkthrough's at least.
    for (const char* known : {"gearshape", "info.circle", "questionmark.circle", "lock.shield", "viewfinder"})
        EXPECT_TRUE(names.contains(QLatin1String(known))) << known;

    const QImage dot = Symbols::glyph(QStringLiteral("no.such.symbol"), 32, Qt::black);
    EXPECT_GT(inked(dot), 0.01);
    QImage sheet(40 * int(names.size()), 40, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QHash<QByteArray, QString> drawn;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::string name = names[i].toStdString();
        const QImage glyph = Symbols::glyph(names[i], 32, Qt::black);
        EXPECT_GT(inked(glyph), 0.02) << name;
        EXPECT_NE(glyph, dot) << name << " has no drawing of its own";
        // Two names never share one drawing.
        const QByteArray pixels(reinterpret_cast<const char*>(glyph.constBits()), glyph.sizeInBytes());
        const auto same = drawn.constFind(pixels);
        EXPECT_TRUE(same == drawn.cend()) << name << " draws as " << (same == drawn.cend() ? "" : same->toStdString());
        drawn.insert(pixels, names[i]);
        p.drawImage(QPointF(40.0 * double(i) + 4, 4), glyph);
        EXPECT_FALSE(Symbols::icon(names[i]).isNull()) << name;
    }
    p.end();
    QDir().mkpath(QStringLiteral("/tmp/symbols-png"));
    sheet.save(QStringLiteral("/tmp/symbols-png/glyphs.png"));
}

TEST(Symbols, NoSymbolIsNamedPastTheWayTheTestFindsIt)
{
    // A name handed straight to the kit would escape the test above.
    static const QRegularExpression direct(
        QStringLiteral(R"re((Symbols::glyph|Symbols::icon|drawSymbol)\((p, )?(QStringLiteral|u)?\(?")re"));
    QDirIterator files(QStringLiteral(TOLVAN_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(direct.match(text).hasMatch()) << file.fileName().toStdString();
    }
}

} // namespace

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
