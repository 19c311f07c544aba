// HUD messages: where they grow, how they change, hold, hand off and go.
#include "island/NotchHUD.h"

#include "HudFixture.h"
#include "capture/CaptureExclusions.h"
#include "core/Brand.h"
#include "island/MessageCanvas.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "support/WaitUntil.h"

#include <algorithm>
#include <limits>

namespace tolvan {
namespace {

using test::HudFixture;

bool excluded(const PanelWindow* panel)
{
    return panel && CaptureExclusions::windowNumbers().contains(panel->windowNumber());
}

TEST(NotchHUDFrames, PanelsStandOnTheScreenEdges)
{
    EXPECT_EQ(NotchHUD::panelFrame(test::plainScreen(), QRectF(756, 0, 0, 24)), QRect(256, 0, 1000, 260));
    EXPECT_EQ(NotchHUD::panelFrame(test::notchedScreen(), QRectF(660, 0, 192, 37)), QRect(1768, 0, 1000, 260));
    EXPECT_EQ(NotchHUD::panelFrame(test::plainScreen(), QRectF(755.5, 0, 0, 24)), QRect(255, 0, 1000, 260));
    EXPECT_EQ(NotchHUD::bottomFrame(test::plainScreen()), QRect(0, 562, 1512, 420));
    ScreenFacts low = test::plainScreen();
    low.frame.setHeight(300);
    EXPECT_EQ(NotchHUD::bottomFrame(low), QRect(0, 0, 1512, 300));
}

TEST_F(HudFixture, AMessageGrowsOnThePointersScreenAndGoesAfterItsTime)
{
    // Shown for long enough that its hide cannot come while the motion is
    // stepped, however slowly this machine runs.
    ASSERT_TRUE(hud->show(message(QStringLiteral("Saved")), 60));
    PanelWindow* panel = hud->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isMapped());
    EXPECT_TRUE(excluded(panel));
    EXPECT_EQ(panel->geometry(), QRect(256, 0, 1000, 260));
    EXPECT_EQ(panel->level(), 26);
    EXPECT_TRUE(panel->inputRegion().isEmpty()); // every click goes through
    EXPECT_EQ(launcher.suspensions, QList<bool>{true});
    EXPECT_TRUE(hud->view()->isMoving()); // grows out of the 2 × 2 seed
    settle();
    const MessageLayout layout = *hud->canvas()->messageLayout();
    EXPECT_EQ(hud->view()->presentedForm()->body, layout.body);
    EXPECT_DOUBLE_EQ(hud->view()->contentAlpha(), 1);

    // A message of 0.2 s goes by itself.
    ASSERT_TRUE(hud->show(message(QStringLiteral("Saved")), 0.2));
    ASSERT_TRUE(test::waitUntil([&] { return !hud->showing(); }, 10'000));
    settle();
    EXPECT_FALSE(panel->isMapped());
    EXPECT_FALSE(excluded(panel));
    EXPECT_EQ(launcher.suspensions, (QList<bool>{true, false}));

    // On the notched screen it grows at the notch.
    pointer = QPointF(2000, 400);
    ASSERT_TRUE(hud->show(message(QStringLiteral("Saved")), 60));
    EXPECT_EQ(panel->geometry(), QRect(1768, 0, 1000, 260));
    settle();
    EXPECT_EQ(hud->canvas()->messageLayout()->notch, QRectF(404, 0, 192, 37));
}

TEST_F(HudFixture, NoRectangleNoMessage)
{
    Preferences::shared().setNotchHUD(false);
    EXPECT_FALSE(hud->show(message(QStringLiteral("x")), 3));
    EXPECT_FALSE(hud->panel() && hud->panel()->isMapped());
    Preferences::shared().setNotchHUD(true);
    Preferences::shared().setNotchPill(false);
    EXPECT_FALSE(hud->show(message(QStringLiteral("x")), 3)); // the plain screen
    pointer = QPointF(2000, 400);
    EXPECT_TRUE(hud->show(message(QStringLiteral("x")), 3)); // the notch still
    screens.clear();
    EXPECT_FALSE(hud->show(message(QStringLiteral("x")), 3));
}

TEST_F(HudFixture, ASecondMessageMorphsAndVoidsTheFirstHide)
{
    // The first one's time outlasts its settling even on a loaded machine;
    // the wait below outlasts the time.
    ASSERT_TRUE(hud->show(message(QStringLiteral("First")), 1.5));
    settle();
    ASSERT_TRUE(hud->show(message(QStringLiteral("A second, longer message"), QStringLiteral("with a detail")), 10));
    // The old text goes out over 0.08 s before the outline moves, never cut
    // by it; the new text comes in only once the island has grown to it,
    // never cut by the outline still on its way.
    EXPECT_FALSE(hud->view()->isMoving());
    EXPECT_GT(hud->view()->contentAlpha(), 0);
    driver.step(100);
    EXPECT_TRUE(hud->view()->isMoving());
    EXPECT_DOUBLE_EQ(hud->view()->contentAlpha(), 0);
    settle();
    EXPECT_EQ(hud->canvas()->message()->title, QStringLiteral("A second, longer message"));
    EXPECT_DOUBLE_EQ(hud->view()->contentAlpha(), 1);
    QThread::msleep(1700);
    QCoreApplication::processEvents();
    settle();
    EXPECT_TRUE(hud->showing()); // the first one's hide never fired
    EXPECT_TRUE(hud->panel()->isMapped());
    EXPECT_EQ(launcher.suspensions, QList<bool>{true});
}

TEST_F(HudFixture, AMessageWhoseTimeIsUpWhileItMorphsNeverShowsAgain)
{
    ASSERT_TRUE(hud->show(message(QStringLiteral("First")), 60));
    settle();
    ASSERT_TRUE(hud->show(message(QStringLiteral("A second, longer message")), 0.2));
    driver.step(100); // the first one's text is out, the outline on its way
    ASSERT_TRUE(hud->view()->isMoving());
    ASSERT_TRUE(test::waitUntil([&] { return !hud->showing(); }, 3000));
    double most = 0;
    for (int frame = 0; frame < 60 && hud->panel()->isMapped(); ++frame) {
        driver.step(16);
        most = std::max(most, hud->view()->contentAlpha());
    }
    EXPECT_EQ(most, 0) << "the text came back while the island went";
    EXPECT_FALSE(hud->panel()->isMapped());
}

TEST_F(HudFixture, ZeroNaNAndNegativeSecondsShowThenHide)
{
    for (double seconds : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN()}) {
        ASSERT_TRUE(hud->show(message(QStringLiteral("Brief")), seconds));
        EXPECT_TRUE(hud->panel()->isMapped());
        driver.step(20);
        settle();
        EXPECT_FALSE(hud->panel()->isMapped()) << seconds;
    }
}

TEST_F(HudFixture, MessagesAreHeldWhileAnIslandIsOpen)
{
    int island = 0;
    hud->islandOpened(&island);
    EXPECT_TRUE(hud->show(message(QStringLiteral("one")), 3));
    EXPECT_TRUE(hud->show(message(QStringLiteral("two")), 4));
    EXPECT_FALSE(hud->panel() && hud->panel()->isMapped());
    ASSERT_TRUE(hud->held());
    EXPECT_EQ(hud->held()->first.title, QStringLiteral("two"));
    EXPECT_EQ(hud->held()->second, 4);
    hud->islandClosed(&island);
    EXPECT_TRUE(hud->releaseHeld(0));
    EXPECT_FALSE(hud->held());
    EXPECT_EQ(hud->showing()->title, QStringLiteral("two"));
    EXPECT_FALSE(hud->releaseHeld(0));
}

TEST_F(HudFixture, AHandOffTurnsIntoTheComingMessageOrShrinks)
{
    const Notch::Form island{QRectF(600, 0, 300, 80), 18, 8, Notch::Edge::top};
    hud->handOff(island, test::plainScreen(), true);
    ASSERT_TRUE(hud->panel()->isMapped());
    EXPECT_TRUE(excluded(hud->panel()));
    // Exactly the caller's outline, in the panel's space.
    EXPECT_EQ(hud->view()->presentedForm()->body, QRectF(344, 0, 300, 80));
    EXPECT_DOUBLE_EQ(hud->view()->contentAlpha(), 0);
    EXPECT_TRUE(launcher.suspended());
    ASSERT_TRUE(hud->show(message(QStringLiteral("Sent")), 5));
    EXPECT_TRUE(hud->view()->isMoving()); // same spot: settles into the message
    settle();
    EXPECT_EQ(hud->showing()->title, QStringLiteral("Sent"));

    // Without a message: shrinks away at once and frees the launcher.
    hud->handOff(island, test::plainScreen(), false);
    EXPECT_FALSE(hud->showing());
    settle();
    EXPECT_FALSE(hud->panel()->isMapped());
    EXPECT_FALSE(launcher.suspended());

    // Expecting one that never comes: gone after 1.5 s.
    hud->handOff(island, test::plainScreen(), true);
    EXPECT_TRUE(test::waitUntil([&] { return hud->view()->isMoving(); }, 2500));
    settle();
    EXPECT_FALSE(hud->panel()->isMapped());
}

TEST_F(HudFixture, ItGrowsFromAndShrinksIntoTheRestingIsland)
{
    launcher.restsOn = test::plainScreen();
    ASSERT_TRUE(hud->show(message(QStringLiteral("Saved")), 0));
    // The first frame is the resting island, moved into the panel (x − 256).
    EXPECT_EQ(hud->view()->presentedPath().boundingRect(), QRectF(731 - 256 - 8, 0, 66, 24));
    driver.step(20);
    settle();
    // Back into the resting island with settle.
    EXPECT_FALSE(hud->panel()->isMapped());
    EXPECT_EQ(hud->view()->form(), Notch::shifted(launcher.resting, -256));
}

TEST_F(HudFixture, TakeOverHandsTheOutlineAndMessageToAnIsland)
{
    ASSERT_TRUE(hud->show(message(QStringLiteral("Saved"), QStringLiteral("detail")), 5));
    settle();
    EXPECT_FALSE(hud->takeOver(test::notchedScreen())); // another screen
    const auto taken = hud->takeOver(test::plainScreen());
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->message->title, QStringLiteral("Saved"));
    EXPECT_EQ(taken->form.body, hud->canvas()->messageLayout()->body.translated(256, 0));
    EXPECT_FALSE(hud->panel()->isMapped());
    EXPECT_FALSE(excluded(hud->panel()));
    EXPECT_TRUE(launcher.suspended()); // the island ends it
    EXPECT_FALSE(hud->showing());
    EXPECT_FALSE(hud->takeOver(test::plainScreen()));
}

TEST_F(HudFixture, TheBottomHandOffSinksIntoAPoint)
{
    const Notch::Form island{QRectF(500, 900, 300, 60), 18, 8, Notch::Edge::bottom};
    hud->handOffBottom(island, test::plainScreen());
    PanelWindow* bottom = hud->bottomPanel();
    ASSERT_TRUE(bottom && bottom->isMapped());
    EXPECT_TRUE(excluded(bottom));
    EXPECT_EQ(bottom->geometry(), QRect(0, 562, 1512, 420));
    EXPECT_EQ(hud->bottomView()->form()->body, QRectF(649, 960 - 562 - 2, 2, 2));
    EXPECT_TRUE(launcher.suspensions.isEmpty());
    settle();
    EXPECT_FALSE(bottom->isMapped());
    EXPECT_FALSE(excluded(bottom));
}

TEST_F(HudFixture, HidingElsewhereKeepsAnOpenIslandsSuspension)
{
    int island = 0;
    hud->handOff(Notch::Form{QRectF(600, 0, 300, 80), 18, 8, Notch::Edge::top}, test::plainScreen(), false);
    hud->islandOpened(&island); // an island opens on the other screen meanwhile
    settle();
    EXPECT_FALSE(hud->panel()->isMapped());
    EXPECT_TRUE(launcher.suspended());
    hud->islandClosed(&island);
    hud->endSuspensionIfFree();
    EXPECT_FALSE(launcher.suspended());
}

// What a person sees: the message in the island over light and dark.
TEST_F(HudFixture, LooksLikeAReadableMessage)
{
    QImage shot(1600, 900, QImage::Format_RGB32);
    shot.fill(QColor(70, 130, 220));
    NotchHUD::Message m = message(QStringLiteral("Saved to the session"),
                                  QStringLiteral("Screenshot 3 · 1568×882 · ≈1 234 tokens"));
    m.lead = QStringLiteral("Screenshot 3");
    m.thumbnail = NotchHUD::thumbnail(shot);
    m.check = true;
    ASSERT_TRUE(hud->show(m, 10));
    settle();
    const MessageLayout layout = *hud->canvas()->messageLayout();
    const struct {
        const char* name;
        QColor desktop;
    } themes[] = {{"hud-light", QColor(236, 236, 236)}, {"hud-dark", QColor(40, 42, 48)}};
    for (const auto& theme : themes) {
        QImage image = test::renderOver(*hud->view(), theme.desktop);
        const QRect body = layout.body.toAlignedRect();
        test::savePicture(image.copy(body.adjusted(-20, 0, 20, 20)).scaled(body.size() * 2 + QSize(80, 40)),
                          theme.name);
        EXPECT_EQ(image.pixelColor(body.center().x(), body.bottom() - 3), QColor(Qt::black)) << theme.name;
        EXPECT_EQ(image.pixelColor(body.center().x(), body.bottom() + 6), theme.desktop) << theme.name;
        int violet = 0, bright = 0, blue = 0;
        for (int y = body.top(); y <= body.bottom(); ++y)
            for (int x = body.left(); x <= body.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                violet += test::near(c, Brand::violet(), 30) ? 1 : 0;
                bright += c.lightness() > 200 ? 1 : 0;
                blue += test::near(c, QColor(70, 130, 220), 10) ? 1 : 0;
            }
        EXPECT_GT(violet, 40) << theme.name;   // the token count and the check
        EXPECT_GT(bright, 60) << theme.name;   // the title
        EXPECT_GE(blue, 30 * 20) << theme.name; // the thumbnail, nearly 40 × 26
    }
    // The check sits 28 left of the body's right edge, in the text's middle.
    const double top = layout.notch.bottom() + 6;
    const double a = layout.body.bottom() - 12 - top;
    const QImage image = test::renderOver(*hud->view(), Qt::white);
    int tick = 0;
    for (int y = int(top + a / 2) - 10; y < int(top + a / 2) + 10; ++y)
        for (int x = int(layout.body.right() - 38); x < int(layout.body.right() - 18); ++x)
            tick += test::near(image.pixelColor(x, y), Brand::violet(), 40) ? 1 : 0;
    EXPECT_GT(tick, 5);
}

} // namespace
} // namespace tolvan

namespace tolvan {
namespace {

// A centred title keeps clear of the check mark, on one line or wrapped.
TEST(MessageCanvasTest, CentredTextStaysClearOfTheCheck)
{
    for (const QString& title : {QStringLiteral("Saved to the session"), QString(30, QChar(u'W')) + u' ' + QString(30, QChar(u'W'))}) {
        NotchMessage m;
        m.title = title;
        m.check = true;
        const MessageLayout layout = MessageLayout::make(m, QSizeF(0, 24));
        QImage image(1000, 260, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        MessageCanvas::draw(p, layout, m);
        p.end();
        test::savePicture(image.copy(layout.body.toAlignedRect()), QStringLiteral("hud-check-%1").arg(title.size()));
        int under = 0;
        for (int y = int(layout.body.top()); y < int(layout.body.bottom()); ++y)
            for (int x = int(layout.body.right()) - 40; x < int(layout.body.right()); ++x)
                under += image.pixelColor(x, y).lightness() > 215 ? 1 : 0;
        EXPECT_EQ(under, 0) << title.toStdString();
    }
}

} // namespace
} // namespace tolvan
