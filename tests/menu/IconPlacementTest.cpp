// Where the program's icon stands: the hidden test with its edges, the
// report, the panel's place without an icon click, and the offer to show
// the program in the taskbar.
#include "menu/HiddenIconOffer.h"
#include "menu/IconPlacement.h"

#include "core/Preferences.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>

using namespace tolvan;
using namespace tolvan::test;
using Icon = IconPlacement::Icon;
using Screen = IconPlacement::Screen;

namespace {

Icon placed(QRectF frame, bool visible = true)
{
    return {Icon::Kind::placed, frame, visible};
}

// A 1920 wide screen with a notch from 860 to 1060, and a second one
// stacked below it, sharing its span.
const QList<Screen> notched{
    {QRectF(0, 0, 1920, 1080), QRectF(0, 24, 1920, 1056), QRectF(860, 0, 200, 32)},
};
const QList<Screen> stacked{
    {QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), std::nullopt},
    {QRectF(0, 1080, 1920, 1080), QRectF(0, 1080, 1920, 1080), QRectF(860, 0, 200, 32)},
};

} // namespace

TEST(IconPlacement, HiddenAtTheNotchAndTheEdges)
{
    struct Case {
        const char* name;
        const char* place;
        Icon icon;
        bool hidden;
    };
    const Case cases[] = {
        {"left edge at notch maxX − 1", "menuBar", placed(QRectF(1059, 0, 22, 24)), false},
        {"0.5 further left", "menuBar", placed(QRectF(1058.5, 0, 22, 24)), true},
        {"right edge at screen maxX + 1", "menuBar", placed(QRectF(1899, 0, 22, 24)), false},
        {"right edge at screen maxX + 1.5", "menuBar", placed(QRectF(1899.5, 0, 22, 24)), true},
        {"left of the screen", "menuBar", placed(QRectF(-5, 0, 22, 24)), true},
        {"on no screen", "menuBar", placed(QRectF(3000, 0, 22, 24)), true},
        {"not viewable", "menuBar", placed(QRectF(1850, 0, 22, 24), false), true},
        {"taskbar only", "dock", placed(QRectF(900, 0, 22, 24)), false},
        {"both still tests", "both", placed(QRectF(900, 0, 22, 24)), true},
        {"an unknown value is the tray", "xyz", placed(QRectF(900, 0, 22, 24)), true},
        {"no tray", "menuBar", Icon{}, true},
        {"no tray, taskbar only", "dock", Icon{}, false},
        // A tray that gives no position has not hidden the icon.
        {"no position", "menuBar", Icon{Icon::Kind::unplaced, {}, true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconPlacement::hidden(c.place, c.icon, notched), c.hidden) << c.name;
}

TEST(IconPlacement, StackedScreensJudgeTheIconOnItsOwnScreen)
{
    // On the upper screen, which has no notch: not hidden although the
    // lower screen's notch spans the same x.
    const Icon upper = placed(QRectF(900, 0, 22, 24));
    EXPECT_EQ(IconPlacement::screenOf(upper.frame, stacked), 0);
    EXPECT_FALSE(IconPlacement::hidden("menuBar", upper, stacked));
    const Icon lower = placed(QRectF(900, 1080, 22, 24));
    EXPECT_EQ(IconPlacement::screenOf(lower.frame, stacked), 1);
    EXPECT_TRUE(IconPlacement::hidden("menuBar", lower, stacked));
    // Outside every screen's height: by x alone.
    EXPECT_EQ(IconPlacement::screenOf(QRectF(900, -100, 22, 24), stacked), 0);
}

TEST(IconPlacement, Report)
{
    const QList<Screen> plain{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), std::nullopt}};
    EXPECT_EQ(IconPlacement::report("menuBar", placed(QRectF(1850, 0, 22, 24)), plain),
              "icon x 1850–1872 y 0 · visible true · no notch · hidden false");
    EXPECT_EQ(IconPlacement::report("menuBar", placed(QRectF(900.7, 0, 22, 24)), notched),
              "icon x 900–922 y 0 · visible true · notch x 860–1060 · hidden true");
    EXPECT_EQ(IconPlacement::report("menuBar", Icon{}, plain), "no tray icon window");
    EXPECT_EQ(IconPlacement::report("menuBar", Icon{Icon::Kind::unplaced, {}, true}, plain),
              "tray icon position unknown");
}

TEST(IconPlacement, PanelAnchorBesideASeenIconElseAtTheRight)
{
    const QList<Screen> plain{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040), std::nullopt}};
    const QRect available(0, 0, 1920, 1040);
    const Icon icon = placed(QRectF(1850, 0, 22, 24));
    EXPECT_EQ(IconPlacement::panelAnchor("menuBar", icon, plain, available, 340, 8), QRect(1850, 0, 22, 24));
    // Taskbar only, no tray, no position: 8 from the right (the panel
    // centres on the anchor).
    const QRect right = IconPlacement::panelAnchor("dock", icon, plain, available, 340, 8);
    EXPECT_EQ(right.x() - 340 / 2, 1920 - 340 - 8);
    EXPECT_EQ(IconPlacement::panelAnchor("menuBar", Icon{}, plain, available, 340, 8), right);
    // The icon on another screen: the right edge of this one.
    const QRect other(1920, 0, 1280, 1024);
    EXPECT_EQ(IconPlacement::panelAnchor("menuBar", icon, plain, other, 340, 8).x() - 170, 1920 + 1280 - 340 - 8);
}

namespace {

class HiddenIconOfferTest : public ::testing::Test {
protected:
    HiddenIconOfferTest()
    {
        offer.icon = [this] { return icon; };
        offer.screens = [] {
            return QList<Screen>{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), std::nullopt}};
        };
        offer.busy = [this] {
            ++busyCalls;
            return busy;
        };
        offer.apply = [this] { ++applied; };
        offer.setTiming({40, 20, 10, 3, 10});
    }

    QMessageBox* waitForAlert()
    {
        waitUntil([&] { return offer.alert() != nullptr; }, 2000);
        return offer.alert();
    }
    QAbstractButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    static void idle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath("Tolvan.conf")};
    HiddenIconOffer offer{prefs};
    Icon icon; // no tray: hidden
    bool busy = false;
    int busyCalls = 0;
    int applied = 0;
};

} // namespace

TEST_F(HiddenIconOfferTest, ShowInTheTaskbarTurnsOnBothForGood)
{
    LogCapture log;
    offer.watch();
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The Tolvan icon did not fit in the tray");
    EXPECT_FALSE(box->informativeText().contains("MacBook"));
    EXPECT_TRUE(offer.asking());
    button(box, "Show in the taskbar")->click();
    EXPECT_FALSE(offer.asking());
    EXPECT_TRUE(prefs.iconHiddenAsked());
    EXPECT_EQ(prefs.iconPlaceRaw(), "both");
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(log.contains("tray icon hidden: no tray icon window"));
    EXPECT_TRUE(log.contains("tray icon hidden: the taskbar icon is on"));
    // Never again, even after a screen change.
    prefs.setIconPlaceRaw("menuBar");
    offer.screenChanged();
    idle(100);
    EXPECT_FALSE(offer.alert());
}

TEST_F(HiddenIconOfferTest, LeaveItAndEscape)
{
    LogCapture log;
    offer.watch();
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    // Escape, or the window closed from outside: nothing stored.
    box->close();
    idle(20);
    EXPECT_FALSE(offer.asking());
    EXPECT_FALSE(prefs.iconHiddenAsked());
    offer.screenChanged();
    box = waitForAlert();
    ASSERT_TRUE(box);
    button(box, "Leave it")->click();
    EXPECT_TRUE(prefs.iconHiddenAsked());
    EXPECT_EQ(prefs.iconPlaceRaw(), "menuBar");
    EXPECT_TRUE(log.contains("tray icon hidden: left as it is"));
}

TEST_F(HiddenIconOfferTest, TwoOffersShowOneAlert)
{
    // The launch's offer and a screen change's, both past their first step
    // before either alert is up.
    offer.watch();
    offer.screenChanged();
    offer.screenChanged();
    QMessageBox* box = waitForAlert();
    ASSERT_TRUE(box);
    idle(100);
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(boxes, 1);
    box->close();
}

TEST_F(HiddenIconOfferTest, NoOfferWhileBusyTooLongOrWhenSeenOrPlacedElsewhere)
{
    busy = true;
    offer.watch();
    idle(150);
    EXPECT_FALSE(offer.alert());
    EXPECT_EQ(busyCalls, 4); // the first call and three polls

    busy = false;
    icon = Icon{Icon::Kind::unplaced, {}, true};
    offer.screenChanged();
    idle(80);
    EXPECT_FALSE(offer.alert());

    icon = Icon{};
    prefs.setIconPlaceRaw("dock");
    offer.screenChanged();
    idle(80);
    EXPECT_FALSE(offer.alert());

    // Hidden at the first look, seen a second later: no alert.
    offer.setTiming({40, 20, 10, 3, 300});
    prefs.setIconPlaceRaw("menuBar");
    offer.screenChanged();
    idle(100);
    icon = placed(QRectF(1850, 0, 22, 24));
    idle(400);
    EXPECT_FALSE(offer.alert());
}
