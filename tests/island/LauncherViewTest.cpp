// The open launcher as a person sees it: painted offscreen, sampled, and
// saved for a look.
#include "IslandTestSupport.h"
#include "capture/WebPEncoder.h"
#include "core/Brand.h"
#include "core/InboxCounts.h"
#include "support/ManualClock.h"
#include "island/LauncherTip.h"
#include "island/LauncherView.h"
#include "island/NotchLauncher.h"
#include "island/PanelWindow.h"
#include "session/StoreFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvan {
namespace {

using namespace std::chrono_literals;

class LauncherViewTest : public test::StoreFixture {
protected:
    test::StepDriver driver;
    QList<ScreenFacts> screens;
    QPointF pointer{700, 500};
    InboxCounts counts;
    std::unique_ptr<NotchLauncher> launcher;

    void make(const QString& shotColours)
    {
        ScreenFacts s;
        s.frame = QRectF(0, 0, 1512, 982);
        s.visibleFrame = QRectF(0, 24, 1512, 958);
        screens = {s};
        for (const QChar c : shotColours) {
            QImage image(1568, 882, QImage::Format_ARGB32);
            image.fill(c == u'r' ? QColor(220, 60, 60) : c == u'g' ? QColor(60, 200, 90) : QColor(70, 110, 230));
            save(WebPEncoder::encode(image, 80).value(), "webp");
        }
        IslandScreens fake;
        fake.list = [this] { return screens; };
        fake.pointer = [this] { return pointer; };
        fake.primary = [] { return qsizetype(0); };
        launcher = std::make_unique<NotchLauncher>(*prefs, clock, fake);
        launcher->sessions = store.get();
        counts.setInbox(2);
        launcher->inboxCounts = &counts;
        launcher->start(nullptr);
    }
    void openAndHover(int icon)
    {
        pointer = QPointF(756, 4);
        launcher->pointerMoved(pointer);
        clock.advance(250ms);
        ASSERT_TRUE(launcher->isOpen());
        driver.step(800);
        clock.advance(150ms);
        pointer = QPointF(launcher->panel()->pos()) + launcher->layout()->icons[icon].center();
        launcher->pointerMoved(pointer);
        driver.step(600);
    }
    QImage shot(QColor desktop) { return test::renderOver(*launcher->panel(), desktop); }
};

TEST_F(LauncherViewTest, OpenIslandShowsIconsHighlightBadgeSeriesAndNews)
{
    make(QStringLiteral("rgb"));
    openAndHover(2);
    const LauncherLayout layout = *launcher->layout();
    ASSERT_EQ(layout.thumbs.size(), 3);
    ASSERT_TRUE(layout.news && layout.project && layout.seriesText);
    const QList<LauncherItem> items = launcher->items();
    EXPECT_TRUE(launcher->editsWaiting());

    for (const auto& [name, desktop] : {std::pair{"light", QColor(245, 245, 245)}, std::pair{"dark", QColor(30, 30, 34)}}) {
        SCOPED_TRACE(name);
        const QImage image = shot(desktop);
        test::savePicture(image, QStringLiteral("launcher-open-") + QString::fromLatin1(name));
        // The body is black; outside it the desktop shows.
        EXPECT_TRUE(test::near(image.pixelColor(layout.body.left() + 30, layout.body.bottom() - 3), Qt::black, 20));
        EXPECT_TRUE(test::near(image.pixelColor(2, int(layout.body.bottom()) + 5), desktop, 10));
        // The highlight under the hovered icon, narrowed by 2 at each side.
        const QRectF c = layout.icons[2];
        EXPECT_EQ(launcher->view()->highlight(), QRectF(c.left() + 2, c.top(), c.width() - 4, c.height()));
        EXPECT_FALSE(test::near(image.pixelColor(int(c.left() + 4), int(c.top() + 3)), Qt::black, 10));
        EXPECT_TRUE(test::near(image.pixelColor(int(c.left() + 1), int(c.top() + 3)), Qt::black, 10));
        // The edits badge, ember, at (midX + 8, minY + 6).
        const qsizetype edits = items.indexOf(LauncherItem::edits);
        ASSERT_GE(edits, 0);
        const QRectF e = layout.icons[edits];
        EXPECT_TRUE(test::near(image.pixelColor(int(e.center().x() + 10.5), int(e.top() + 8.5)), Brand::ember()));
        // The thumbnails in their colours, oldest first.
        EXPECT_TRUE(test::near(image.pixelColor(layout.thumbs[0].center().toPoint()), QColor(220, 60, 60)));
        EXPECT_TRUE(test::near(image.pixelColor(layout.thumbs[2].center().toPoint()), QColor(70, 110, 230)));
        // The tip under the hovered icon, a dark bubble 250 wide.
        ASSERT_TRUE(launcher->tip());
        const QImage tip = test::renderOver(*launcher->tip(), desktop);
        test::savePicture(tip, QStringLiteral("launcher-tip-") + QString::fromLatin1(name));
        EXPECT_EQ(tip.width(), 250);
        EXPECT_TRUE(test::near(tip.pixelColor(tip.width() - 12, tip.height() / 2), QColor(13, 12, 20), 25));
        // The news dot.
        EXPECT_TRUE(test::near(image.pixelColor(QPointF(layout.news->left() + 3.5, layout.news->center().y()).toPoint()),
                               Brand::ember()));
    }
}

TEST_F(LauncherViewTest, ALongNewsLineStaysInsideTheIsland)
{
    const QString version = QString(251, QLatin1Char('9')) + QStringLiteral("-rc1");
    ASSERT_EQ(version.size(), 255);
    make(QStringLiteral("rgb"));
    launcher->waitingUpdate = [version] { return std::optional(version); };
    openAndHover(2);
    const LauncherLayout layout = *launcher->layout();
    ASSERT_TRUE(layout.news && layout.newsLabel);
    EXPECT_TRUE(layout.newsLabel->endsWith(QChar(0x2026)));
    EXPECT_GE(layout.news->left(), layout.body.left());
    EXPECT_LE(layout.news->right(), layout.body.right());

    const QColor desktop(245, 245, 245);
    const QImage image = shot(desktop);
    test::savePicture(image, QStringLiteral("launcher-long-news"));
    // White text on the black body: the news row shows light pixels only
    // between its dot and the body's right edge, and none left of the body.
    const int y = int(layout.news->center().y());
    const auto lit = [&](int x) { return qGray(image.pixel(x, y)) > 128; };
    int light = 0;
    for (int x = int(layout.news->left()) + 13; x < int(layout.body.right()); ++x)
        light += lit(x) ? 1 : 0;
    EXPECT_GT(light, 5);
    EXPECT_TRUE(test::near(image.pixelColor(int(layout.body.right()) - 4, y), Qt::black, 20));
    EXPECT_TRUE(test::near(image.pixelColor(int(layout.news->left()) + 3, y), Brand::ember()));
}

// Frames of a picture stacked top to bottom, for a person to look at.
QImage stacked(const QList<QImage>& frames, QColor background)
{
    int w = 0;
    int h = 0;
    for (const QImage& f : frames) {
        w = std::max(w, f.width());
        h += f.height() + 4;
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    int y = 0;
    for (const QImage& f : frames) {
        p.drawImage(0, y, f);
        y += f.height() + 4;
    }
    return image;
}

TEST_F(LauncherViewTest, HighlightAndTipFadeAsTheyComeAndGo)
{
    // Qt restarts its animation clock from the wall clock whenever no
    // animation runs; one that always runs keeps the stepped time exact.
    QVariantAnimation keepTime;
    keepTime.setStartValue(0.0);
    keepTime.setEndValue(1.0);
    keepTime.setDuration(1000);
    keepTime.setLoopCount(-1);
    keepTime.start();
    driver.step(16);
    make(QStringLiteral("rg"));
    pointer = QPointF(756, 4);
    launcher->pointerMoved(pointer);
    clock.advance(250ms);
    ASSERT_TRUE(launcher->isOpen());
    driver.step(800);
    clock.advance(150ms);
    const LauncherLayout layout = *launcher->layout();
    const auto hover = [&](QPointF inPanel) {
        pointer = QPointF(launcher->panel()->pos()) + inPanel;
        launcher->pointerMoved(pointer);
    };
    const QColor desktop(30, 30, 34);
    const QRect row = QRectF(layout.icons[0].left(), layout.icons[0].top() - 2, layout.icons[0].width() * 4,
                             layout.icons[0].height() + 4)
                          .toAlignedRect();
    const QRectF cell = layout.icons[1];
    const QPoint inHighlight(int(cell.left() + 5), int(cell.top() + 3));
    const int tipTop = int(launcher->panel()->y() + layout.body.bottom() + 6);
    QList<QImage> rowFrames;
    QList<QImage> tipFrames;
    const auto tipFrame = [&] {
        // The bubble where its panel stands now, against its resting place.
        const QImage bubble = test::renderOver(*launcher->tip(), desktop);
        QImage frame(bubble.width() + 8, bubble.height() + 12, QImage::Format_ARGB32_Premultiplied);
        frame.fill(desktop);
        QPainter p(&frame);
        p.drawImage(4, 8 + launcher->tipPanel()->y() - tipTop, bubble);
        return frame;
    };

    // The highlight fades in as the tip drops into place.
    hover(cell.center());
    QList<double> alphas;
    QList<int> reds;
    for (int ms : {0, 32, 32, 64, 400}) {
        driver.step(ms);
        alphas.append(launcher->view()->highlightAlpha());
        const QImage frame = shot(desktop);
        reds.append(frame.pixelColor(inHighlight).red());
        rowFrames.append(frame.copy(row));
        tipFrames.append(tipFrame());
    }
    EXPECT_EQ(alphas.first(), 0);
    EXPECT_EQ(alphas.last(), 1);
    EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
    EXPECT_GT(alphas[1], 0);
    EXPECT_LT(alphas[1], 1);
    // Black at first, the hover colour at last, between them on the way.
    EXPECT_LT(reds.first(), 8);
    EXPECT_GT(reds[1], reds.first());
    EXPECT_LT(reds[1], reds.last());
    EXPECT_EQ(launcher->view()->highlight(), QRectF(cell.left() + 2, cell.top(), cell.width() - 4, cell.height()));

    // The next icon: the words cross-fade.
    hover(layout.icons[2].center());
    driver.step(64);
    EXPECT_GT(launcher->tip()->wordsMix(), 0);
    EXPECT_LT(launcher->tip()->wordsMix(), 1);
    tipFrames.append(tipFrame());
    driver.step(400);
    tipFrames.append(tipFrame());

    // Off the icons: the highlight fades out where it was, the tip fades.
    hover(QPointF(layout.body.center().x(), layout.body.bottom() - 3));
    EXPECT_FALSE(launcher->view()->highlight());
    ASSERT_TRUE(launcher->view()->leaving());
    double before = launcher->view()->leaving()->second;
    EXPECT_EQ(before, 1);
    for (int k = 0; k < 3; ++k) {
        driver.step(32);
        ASSERT_TRUE(launcher->view()->leaving());
        EXPECT_LT(launcher->view()->leaving()->second, before);
        before = launcher->view()->leaving()->second;
        rowFrames.append(shot(desktop).copy(row));
        tipFrames.append(tipFrame());
    }
    driver.step(600);
    EXPECT_FALSE(launcher->view()->leaving());
    EXPECT_FALSE(launcher->tipPanel()->isVisible());
    rowFrames.append(shot(desktop).copy(row));
    test::savePicture(stacked(rowFrames, QColor(90, 90, 90)), QStringLiteral("launcher-highlight-steps"));
    test::savePicture(stacked(tipFrames, QColor(90, 90, 90)), QStringLiteral("launcher-tip-steps"));
}

TEST_F(LauncherViewTest, PaintsAnOpenIslandQuickly)
{
    make(QStringLiteral("rgb"));
    openAndHover(1);
    QImage image(launcher->panel()->size(), QImage::Format_ARGB32_Premultiplied);
    QList<qint64> times;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        launcher->panel()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        times.append(t.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    RecordProperty("median_us", int(times[10] / 1000));
    EXPECT_LT(times[10], 4'000'000); // 4 ms
}

} // namespace
} // namespace tolvan
