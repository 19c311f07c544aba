// The progress of a page capture in its two forms: the island on a screen
// that has one, the small panel elsewhere; pictures of both for a person.
#include "overlay/PageProgress.h"

#include "capture/CaptureExclusions.h"
#include "core/Brand.h"
#include "island/HudFixture.h"
#include "island/IslandClickView.h"
#include "island/IslandPanel.h"
#include "island/PanelWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>

namespace tolvan {
namespace {

using test::HudFixture;

struct PageProgressTest : HudFixture {
    int stops = 0;
    std::unique_ptr<PageProgress> progress(const ScreenFacts& screen, bool alongPage = false)
    {
        return std::make_unique<PageProgress>(screen, alongPage, [this] { ++stops; }, hud.get());
    }
    static QString plain(const QLabel* label)
    {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    // Saves the widget over a light and a dark desktop; answers the count of
    // light pixels of the dark one (text that can be read on the card).
    static int pictures(QWidget& widget, const QRect& area, const QString& name)
    {
        QDir().mkpath(QStringLiteral("/tmp/page-png"));
        int bright = 0;
        const struct {
            const char* theme;
            QColor desktop;
        } themes[] = {{"light", QColor(236, 236, 236)}, {"dark", QColor(40, 42, 48)}};
        for (const auto& t : themes) {
            const QImage image = test::renderOver(widget, t.desktop).copy(area);
            EXPECT_TRUE(image.save(QStringLiteral("/tmp/page-png/%1-%2.png").arg(name, t.theme)));
            if (QLatin1String(t.theme) == QLatin1String("dark"))
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        bright += image.pixelColor(x, y).lightness() > 150 ? 1 : 0;
        }
        return bright;
    }
};

TEST(PageProgressRules, CardWidthAndPanelFrame)
{
    EXPECT_EQ(PageProgress::cardWidth(200, 60, 200), 440); // 312 is below the minimum
    EXPECT_EQ(PageProgress::cardWidth(360, 60, 200), 472);
    EXPECT_EQ(PageProgress::cardWidth(100, 150, 300), 510); // title and hint need more
    EXPECT_EQ(PageProgress::panelFrame(QRectF(0, 24, 1512, 958)), QRectF(596, 878, 320, 44));
    EXPECT_EQ(PageProgress::title(12), "Capturing the page · frame 12");
    EXPECT_EQ(PageProgress::panelLine(1), "Capturing the page… frame 1");
}

TEST_F(PageProgressTest, WithoutAnIslandAPanelNearTheBottomWithStop)
{
    Preferences::shared().setNotchPill(false);
    auto p = progress(test::plainScreen());
    EXPECT_FALSE(p->island());
    ASSERT_TRUE(p->panel());
    EXPECT_EQ(p->panel()->geometry(), QRect(596, 878, 320, 44));
    EXPECT_EQ(p->label()->text(), "Capturing the page… frame 1");
    EXPECT_FALSE(p->parkSpot());
    auto* window = qobject_cast<PanelWindow*>(p->panel());
    ASSERT_TRUE(window);
    EXPECT_TRUE(CaptureExclusions::windowNumbers().contains(window->windowNumber()));
    p->update(7);
    EXPECT_EQ(p->label()->text(), "Capturing the page… frame 7");
    ASSERT_TRUE(p->stopButton());
    EXPECT_EQ(p->stopButton()->text(), "Stop");
    p->stopButton()->click();
    p->stopButton()->click();
    EXPECT_EQ(stops, 2); // each press asks again; nothing closes
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(pictures(*p->panel(), p->panel()->rect(), QStringLiteral("panel")), 60);
    // The counter fits its line.
    EXPECT_LE(p->label()->fontMetrics().horizontalAdvance(PageProgress::panelLine(40)), p->label()->width());
    p->close();
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(window->windowNumber()));
}

TEST_F(PageProgressTest, TheIslandCountsInVioletAndStopsOnTheKeyHint)
{
    auto p = progress(test::notchedScreen());
    ASSERT_TRUE(p->island());
    settle();
    EXPECT_FALSE(p->panel());
    EXPECT_EQ(plain(p->label()), "Capturing the page · frame 1");
    p->update(12);
    EXPECT_EQ(plain(p->label()), "Capturing the page · frame 12");
    EXPECT_TRUE(p->label()->text().contains(
        QStringLiteral("<span style=\"color:%1\">frame 12</span>").arg(Brand::violet().name())));
    // The card: at least 440 wide, centred on the notch; the title not clipped.
    const QRectF notch = p->island()->notch();
    EXPECT_EQ(p->card()->width(), 440);
    EXPECT_NEAR(p->card()->geometry().center().x(), notch.center().x(), 1);
    EXPECT_GE(p->label()->width(),
              p->label()->fontMetrics().horizontalAdvance(PageProgress::title(888)));
    // The pointer waits on the middle of the title line.
    ASSERT_TRUE(p->parkSpot());
    const QPoint title = p->label()->mapTo(p->island()->window(), p->label()->rect().center());
    EXPECT_NEAR(p->parkSpot()->y(), p->island()->window()->geometry().top() + title.y(), 3);
    // The subtitle says what happens.
    bool said = false;
    for (const QLabel* label : p->card()->findChildren<QLabel*>())
        said |= label->text() == PageProgress::subtitle(false);
    EXPECT_TRUE(said);
    // A click on the key hint stops.
    IslandClickView* hint = nullptr;
    for (IslandClickView* view : p->card()->findChildren<IslandClickView*>())
        hint = view;
    ASSERT_TRUE(hint);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 9), hint->mapToGlobal(QPointF(4, 9)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hint, &press);
    EXPECT_EQ(stops, 1);
    const QRect card(p->card()->mapTo(p->island()->window(), QPoint()), p->card()->size());
    EXPECT_GT(pictures(*p->island()->window(), card.adjusted(-10, 0, 10, 10), QStringLiteral("island")), 60);
    p->close();
    settle();
    EXPECT_FALSE(CaptureExclusions::windowNumbers().contains(p->island()->window()->windowNumber()));
}

TEST_F(PageProgressTest, AlongAPageTheSubtitleSaysSo)
{
    auto p = progress(test::notchedScreen(), true);
    ASSERT_TRUE(p->island());
    bool said = false;
    for (const QLabel* label : p->card()->findChildren<QLabel*>())
        said |= label->text() == PageProgress::subtitle(true);
    EXPECT_TRUE(said);
    EXPECT_GT(p->card()->height(), PageProgress::subtitle(true).size() > 60 ? 80 : 60);
}

} // namespace
} // namespace tolvan
