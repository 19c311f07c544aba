// The launcher's geometry: layout, shortening of the project name, hot zones.
#include "island/LauncherLayout.h"
#include "ui/IslandFont.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace tolvan {
namespace {

QFontMetricsF newsMetrics()
{
    return QFontMetricsF(islandFont(11.5, QFont::Medium));
}

QFontMetricsF projectMetrics()
{
    return QFontMetricsF(islandFont(11.5, QFont::DemiBold));
}

LauncherLayout make(const LauncherLayout::Input& in)
{
    return LauncherLayout::make(in, newsMetrics(), projectMetrics());
}

TEST(LauncherLayoutTest, HardwareNotchWithEightItems)
{
    LauncherLayout::Input in;
    in.notch = QSizeF(185, 32);
    in.items = 8;
    in.dot = true;
    const LauncherLayout l = make(in);
    EXPECT_EQ(l.size, QSizeF(456, 132));
    EXPECT_EQ(l.notch, QRectF(135.5, 0, 185, 32));
    EXPECT_EQ(l.start, QRectF(109.5, 0, 237, 32));
    ASSERT_EQ(l.icons.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(l.icons[i], QRectF(18 + 52.5 * i, 38, 52.5, 34)) << i;
    EXPECT_DOUBLE_EQ(l.icons.last().right(), 438);
    // No second row: 86 high, nothing below the icons.
    EXPECT_EQ(l.body, QRectF(8, 0, 440, 86));
    EXPECT_FALSE(l.divider || l.series || l.news || l.project || l.seriesText);
    EXPECT_TRUE(l.thumbs.isEmpty());

    in.dot = false;
    EXPECT_EQ(make(in).start, make(in).notch);

    in.news = QStringLiteral("Edits waiting: 3");
    const LauncherLayout row = make(in);
    EXPECT_EQ(row.divider, QRectF(22, 80, 412, 0.5));
    EXPECT_EQ(row.body, QRectF(8, 0, 440, 122));
    ASSERT_TRUE(row.news);
    EXPECT_EQ(row.news->top(), 86);
    EXPECT_DOUBLE_EQ(row.news->right(), 434); // 14 inside the body's right edge
}

TEST(LauncherLayoutTest, ThumbnailsMakeTheSeriesRegion)
{
    LauncherLayout::Input in;
    in.notch = QSizeF(185, 32);
    in.items = 7;
    in.thumbs = 3;
    const LauncherLayout l = make(in);
    ASSERT_EQ(l.thumbs.size(), 3);
    EXPECT_EQ(l.thumbs[0], QRectF(22, 88, 34, 22));
    EXPECT_EQ(l.thumbs[1], QRectF(61, 88, 34, 22));
    EXPECT_EQ(l.thumbs[2], QRectF(100, 88, 34, 22));
    EXPECT_EQ(l.series, QRectF(18, 86, 121, 26));
    EXPECT_FALSE(l.seriesText || l.news || l.project);

    in.seriesText = QStringLiteral("read by the agent");
    const LauncherLayout text = make(in);
    EXPECT_EQ(text.seriesText, QPointF(22 + 39 * 3 + 2, 99));
    const double sw = newsMetrics().horizontalAdvance(*in.seriesText);
    EXPECT_DOUBLE_EQ(text.series->width(), 39 * 3 + sw + 4 + 4);
}

TEST(LauncherLayoutTest, VirtualWideCentredAndClosedOnly)
{
    LauncherLayout::Input virt;
    virt.notch = QSizeF(0, 24);
    virt.items = 7;
    virt.dot = true;
    const LauncherLayout v = make(virt);
    EXPECT_EQ(v.start, QRectF(228 - 26, 0, 52, 16));
    EXPECT_EQ(v.icons.first().top(), 30);
    virt.dot = false;
    EXPECT_EQ(make(virt).start, QRectF(228, 0, 0, 16));

    LauncherLayout::Input wide;
    wide.notch = QSizeF(320, 32);
    wide.items = 2;
    EXPECT_EQ(make(wide).body.width(), 460);
    EXPECT_EQ(make(wide).size, QSizeF(476, 132));

    LauncherLayout::Input in;
    in.notch = QSizeF(185, 32);
    in.items = 8;
    in.thumbs = 2;
    in.news = QStringLiteral("Edits waiting: 2");
    in.project = QStringLiteral("tolvan");
    const LauncherLayout plain = make(in);
    in.center = 228.25;
    const LauncherLayout moved = make(in);
    EXPECT_EQ(moved.body, plain.body.translated(0.25, 0));
    EXPECT_EQ(moved.icons[3], plain.icons[3].translated(0.25, 0));
    EXPECT_EQ(moved.project, plain.project->translated(0.25, 0));
    EXPECT_EQ(moved.news, plain.news->translated(0.25, 0));
    EXPECT_EQ(moved.thumbs[1], plain.thumbs[1].translated(0.25, 0));

    in.closedOnly = true;
    in.center.reset();
    in.dot = true;
    const LauncherLayout closed = make(in);
    EXPECT_EQ(closed.body, closed.start);
    EXPECT_TRUE(closed.icons.isEmpty());
    EXPECT_FALSE(closed.project || closed.news || closed.divider);
}

TEST(LauncherLayoutTest, ProjectChipShortensTheNameWithRoomOfAtLeast56)
{
    LauncherLayout::Input in;
    in.notch = QSizeF(185, 32);
    in.items = 8;
    in.project = QStringLiteral("tolvan");
    const LauncherLayout shortName = make(in);
    EXPECT_EQ(shortName.projectLabel, QStringLiteral("tolvan"));
    EXPECT_EQ(shortName.project->topLeft(), QPointF(18, 88));
    EXPECT_EQ(shortName.project->width(),
              std::ceil(projectMetrics().horizontalAdvance(QStringLiteral("tolvan")) + 44));

    // A long news line and three thumbnails leave less than 56: 56 it is.
    in.project = QStringLiteral("a-project-folder-with-a-very-long-name");
    in.thumbs = 3;
    in.seriesText = QStringLiteral("waiting for /tolvan");
    in.news = QStringLiteral("Tolvan 2.0 is out — install");
    const LauncherLayout crowded = make(in);
    ASSERT_TRUE(crowded.projectLabel);
    EXPECT_TRUE(crowded.projectLabel->endsWith(QChar(0x2026)));
    EXPECT_LE(projectMetrics().horizontalAdvance(*crowded.projectLabel), 56);
    EXPECT_EQ(*crowded.projectLabel,
              LauncherLayout::fit(*in.project, 56, projectMetrics()));
    EXPECT_EQ(crowded.thumbs[0].left(), crowded.project->right() + 8);
    // The series text then ends before the news instead of running under it.
    ASSERT_TRUE(crowded.seriesLabel && crowded.news && crowded.seriesText);
    EXPECT_LE(crowded.seriesText->x() + newsMetrics().horizontalAdvance(*crowded.seriesLabel),
              crowded.news->left() - 12);
    EXPECT_LE(crowded.series->right(), crowded.news->left());
}

TEST(LauncherLayoutTest, ALongNewsIsCutShortInsideTheRow)
{
    // A version string from the update feed may be 255 characters long.
    const QString version = QString(251, QLatin1Char('9')) + QStringLiteral("-rc1");
    const QString text = QStringLiteral("Tolvan %1 is out — install").arg(version);
    const struct {
        const char* name;
        bool project;
        int thumbs;
        std::optional<QString> series;
    } rows[] = {
        {"news alone", false, 0, std::nullopt},
        {"beside the project", true, 0, std::nullopt},
        {"beside a crowded series", true, 3, QStringLiteral("waiting for /tolvan")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LauncherLayout::Input in;
        in.notch = QSizeF(185, 32);
        in.items = 8;
        in.news = text;
        in.thumbs = row.thumbs;
        in.seriesText = row.series;
        if (row.project)
            in.project = QStringLiteral("a-project-folder-with-a-very-long-name");
        const LauncherLayout l = make(in);
        ASSERT_TRUE(l.news && l.newsLabel);
        EXPECT_TRUE(l.newsLabel->endsWith(QChar(0x2026))) << l.newsLabel->toStdString();
        EXPECT_EQ(*l.newsLabel, LauncherLayout::fit(text, newsMetrics().horizontalAdvance(*l.newsLabel), newsMetrics()));
        // Right-aligned in the body as ever; its text ends inside its rect.
        EXPECT_DOUBLE_EQ(l.news->right(), l.body.right() - 14);
        EXPECT_GE(l.news->left(), l.body.left() + 14);
        EXPECT_LE(l.news->left() + 13 + newsMetrics().horizontalAdvance(*l.newsLabel), l.news->right());
        // The chip keeps its least room, and nothing runs under the news.
        if (l.project) {
            EXPECT_EQ(*l.projectLabel, LauncherLayout::fit(*in.project, 56, projectMetrics()));
            EXPECT_LE(l.project->right(), l.news->left());
        }
        if (!l.thumbs.isEmpty()) {
            EXPECT_LE(l.thumbs.last().right(), l.news->left());
        }
        if (l.series) {
            EXPECT_LE(l.series->right(), l.news->left());
        }
    }

    // A news line that fits is left whole.
    LauncherLayout::Input in;
    in.notch = QSizeF(185, 32);
    in.items = 8;
    in.news = QStringLiteral("Tolvan 2.0 is out — install");
    EXPECT_EQ(make(in).newsLabel, in.news);
}

TEST(LauncherLayoutTest, FitCutsWholeCharacters)
{
    const QFontMetricsF m = projectMetrics();
    const QString ell(QChar(0x2026));
    struct Case {
        const char* name;
        QString text;
        QString cutTo; // the expected label given the room of exactly its width
    };
    const Case cases[] = {
        {"ascii", QStringLiteral("workspace"), QStringLiteral("work") + ell},
        {"emoji stays whole", QStringLiteral("ab\U0001F468\u200D\U0001F469\u200D\U0001F467cd"),
         QStringLiteral("ab\U0001F468\u200D\U0001F469\u200D\U0001F467") + ell},
        {"combining mark stays", QStringLiteral("cafe\u0301-bar"), QStringLiteral("cafe\u0301") + ell},
        {"right to left", QStringLiteral("פרויקט חדש"), QStringLiteral("פרויקט") + ell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LauncherLayout::fit(c.text, m.horizontalAdvance(c.text), m), c.text);
        EXPECT_EQ(LauncherLayout::fit(c.text, m.horizontalAdvance(c.cutTo), m), c.cutTo);
    }
    EXPECT_EQ(LauncherLayout::fit(QStringLiteral("WWWW"), 1, m), ell);
    EXPECT_EQ(LauncherLayout::fit(QString(), 0, m), QString());
}

TEST(LauncherLayoutTest, HotZones)
{
    ScreenFacts screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    EXPECT_EQ(LauncherLayout::hotZone(screen, QRectF(663.5, 0, 185, 32), false),
              QRectF(657.5, -2, 197, 34));
    EXPECT_EQ(LauncherLayout::hotZone(screen, QRectF(663.5, 0, 185, 32), true),
              QRectF(657.5, -2, 197, 34));
    EXPECT_EQ(LauncherLayout::hotZone(screen, QRectF(756, 0, 0, 24), false), QRectF(676, -2, 160, 4));
    EXPECT_EQ(LauncherLayout::hotZone(screen, QRectF(756, 0, 0, 24), true), QRectF(676, -2, 160, 22));
    // A second screen to the right and lower: global coordinates.
    ScreenFacts second;
    second.frame = QRectF(1512, 100, 1920, 1080);
    EXPECT_EQ(LauncherLayout::hotZone(second, QRectF(960, 0, 0, 24), false),
              QRectF(1512 + 960 - 80, 98, 160, 4));
}

} // namespace
} // namespace tolvan
