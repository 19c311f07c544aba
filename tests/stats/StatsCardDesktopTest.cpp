// The share picture as a person sees it on the screen: dark at the corners,
// the time saved in ember, and no text past the card's margins or across the
// gaps between the grid's columns, even for the largest totals.
#include "stats/StatsCard.h"

#include "core/AppLanguage.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"
#include "ui/Symbols.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QWindow>

using namespace tolvan;

namespace {

// The program's sign the card shows where the desktop has no icon for it.
QImage appSign()
{
    return Symbols::glyph(QStringLiteral("viewfinder"), StatsCard::iconSide, Qt::white, StatsCard::scale);
}

// Text is white or ember; the background never comes near either.
bool inked(QRgb pixel)
{
    return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 120 || qRed(pixel) > 180;
}

// Inked pixels in a rectangle given in points.
int inkIn(const QImage& image, const QRectF& points)
{
    const double ratio = double(image.width()) / StatsCard::points.width();
    const QRect pixels = QRectF(points.topLeft() * ratio, points.size() * ratio).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += inked(image.pixel(x, y)) ? 1 : 0;
    return count;
}

TEST(StatsCardDesktopTest, DarkCornersEmberNumberAndNoTextPastTheEdges)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    const QString before = loadedAppLanguage();
    const StatsStore::Totals huge{.shots = 1'000'000'000'000'000,
                                  .areas = 1'000'000'000'000'000,
                                  .chars = 1'000'000'000'000'000,
                                  .tokensSaved = 1'000'000'000'000'000,
                                  .secrets = 1'000'000'000'000'000,
                                  .series = 1'000'000'000'000'000,
                                  .edits = 1'000'000'000'000'000,
                                  .seconds = 1e9};
    struct Case {
        const char* name;
        const char* language;
        StatsStore::Totals totals;
        StatsStore::Period period;
    };
    const Case cases[] = {
        {"stats-card-zero", "en", {}, StatsStore::Period::week},
        {"stats-card-huge", "en", huge, StatsStore::Period::all},
        {"stats-card-huge-ru", "ru", huge, StatsStore::Period::month},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLoadedAppLanguage(QString::fromLatin1(c.language));
        const auto picture = StatsCard::render(c.totals, c.period, appSign());
        ASSERT_TRUE(picture);
        QLabel window;
        window.setPixmap(QPixmap::fromImage(picture->image));
        window.setFixedSize(StatsCard::points);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
        test::waitUntil([] { return false; }, 100);
        const test::WindowShot shot = test::WindowShot::take(window, QString::fromLatin1(c.name));
        ASSERT_FALSE(shot.blank());
        const QImage& image = shot.image;

        for (const QPoint corner : {QPoint(2, 2), QPoint(image.width() - 3, 2), QPoint(2, image.height() - 3),
                                    QPoint(image.width() - 3, image.height() - 3)}) {
            const QColor colour = image.pixelColor(corner);
            EXPECT_LT(colour.lightnessF(), 0.35) << corner.x() << "," << corner.y();
        }
        // The large number: ember, in the upper half of the card.
        int ember = 0;
        for (int y = 0; y < image.height() / 2 + image.height() / 8; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                ember += p.red() > 230 && p.green() > 100 && p.green() < 150 && p.blue() < 90 ? 1 : 0;
            }
        EXPECT_GT(ember, 500);
        // The margins stay empty, and so do the gaps between the columns
        // across the grid's rows (the lower part, above the footer).
        const double w = StatsCard::points.width(), h = StatsCard::points.height(), margin = 50;
        EXPECT_EQ(inkIn(image, {0, 0, w, margin}), 0);
        EXPECT_EQ(inkIn(image, {0, h - margin, w, margin}), 0);
        EXPECT_EQ(inkIn(image, {0, 0, margin, h}), 0);
        EXPECT_EQ(inkIn(image, {w - margin, 0, margin, h}), 0);
        const double column = (w - 112 - 48) / 3;
        for (int gap = 1; gap <= 2; ++gap)
            EXPECT_EQ(inkIn(image, {56 + gap * column + (gap - 1) * 24 + 3, h * 0.56, 18, h - 56 - 40 - h * 0.56}), 0)
                << "gap " << gap;
        window.close();
    }
    setLoadedAppLanguage(before);
}

} // namespace
