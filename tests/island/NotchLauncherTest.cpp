// The launcher's life cycle fed with pointer positions, a clock moved by
// hand and made-up screens.
#include "HudFixture.h"
#include "core/InboxCounts.h"
#include "support/ManualClock.h"
#include "island/NotchLauncher.h"
#include "island/PanelWindow.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariantAnimation>

namespace tolvan {
namespace {

using namespace std::chrono_literals;
using Mark = NotchShapeView::Mark;

struct LauncherFixture : ::testing::Test {
    test::StepDriver driver;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("Tolvan.conf"))};
    test::ManualClock clock;
    QList<ScreenFacts> screens{test::plainScreen(), test::notchedScreen()};
    QPointF pointer{700, 500};
    qsizetype primary = 0;
    InboxCounts counts;
    std::unique_ptr<NotchLauncher> launcher;
    QList<LauncherItem> performed;

    LauncherFixture()
    {
        IslandScreens fake;
        fake.list = [this] { return screens; };
        fake.pointer = [this] { return pointer; };
        fake.primary = [this] { return primary; };
        launcher = std::make_unique<NotchLauncher>(prefs, clock, fake);
        launcher->perform = [this](LauncherItem item) { performed.append(item); };
        launcher->inboxCounts = &counts;
        launcher->start(nullptr);
    }

    void moveTo(QPointF p)
    {
        pointer = p;
        launcher->pointerMoved(p);
    }
    // The middle of the notched screen's notch (660, 0, 192, 37), global.
    static QPointF onNotch() { return {1512 + 756, 10}; }
    void openAtNotch()
    {
        moveTo(onNotch());
        clock.advance(150ms);
        ASSERT_TRUE(launcher->isOpen());
        clock.advance(150ms);
        ASSERT_TRUE(launcher->isReady());
    }
    QPointF panelPoint(QPointF inPanel) const
    {
        return inPanel + QPointF(launcher->panel()->x(), launcher->panel()->y());
    }
};

TEST_F(LauncherFixture, DwellsByKindOfNotch)
{
    struct Case {
        const char* name;
        bool rest;
        bool news;
        QPointF at;
        std::chrono::milliseconds dwell; // 0: never opens
    };
    const Case cases[] = {
        {"hardware notch", true, false, onNotch(), 150ms},
        {"hardware notch, 6 beside", true, false, QPointF(1512 + 660 - 5, 5), 150ms},
        {"resting island", true, false, QPointF(756, 5), 250ms},
        {"strip beside the resting island", true, false, QPointF(756 - 60, 0), 350ms},
        {"rest off: no resting box", false, false, QPointF(756, 5), 0ms},
        {"rest off, news dot: strip only", false, true, QPointF(756 - 60, 0), 350ms},
        {"below the strip", true, false, QPointF(756 - 60, 30), 0ms},
        {"elsewhere", true, false, QPointF(300, 400), 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A virtual notch is home only where no screen has a hardware one.
        if (c.at.x() < 1512)
            screens = {test::plainScreen()};
        else
            screens = {test::plainScreen(), test::notchedScreen()};
        prefs.setNotchRest(c.rest);
        counts.setInbox(c.news ? 2 : 0);
        launcher->refresh();
        moveTo(QPointF(300, 400));
        clock.advance(1s);
        moveTo(c.at);
        if (c.dwell == 0ms) {
            clock.advance(1s);
            EXPECT_FALSE(launcher->isOpen());
            continue;
        }
        clock.advance(c.dwell - 1ms);
        EXPECT_FALSE(launcher->isOpen());
        clock.advance(1ms);
        EXPECT_TRUE(launcher->isOpen());
        moveTo(QPointF(300, 400));
        clock.advance(300ms);
        EXPECT_FALSE(launcher->isOpen());
        driver.step(800);
    }
}

TEST_F(LauncherFixture, LeavingBeforeTheDwellCancelsIt)
{
    moveTo(onNotch());
    clock.advance(100ms);
    moveTo(QPointF(1512 + 756, 300));
    clock.advance(1s);
    EXPECT_FALSE(launcher->isOpen());
    EXPECT_FALSE(launcher->dwelling());
}

TEST_F(LauncherFixture, ClosesOnlyAfterTheMarginIsLeftFor300ms)
{
    openAtNotch();
    const QRectF body = launcher->layout()->body;
    EXPECT_EQ(launcher->zones(), QList<QRectF>{QRectF(panelPoint(body.topLeft()), body.size()).adjusted(-10, -10, 10, 10)});
    // Within the 10-pt margin: stays open.
    moveTo(panelPoint(QPointF(body.left() - 5, body.center().y())));
    clock.advance(1s);
    EXPECT_TRUE(launcher->isOpen());
    // Out, and back within 0.3 s: stays open.
    moveTo(panelPoint(QPointF(body.center().x(), body.bottom() + 40)));
    clock.advance(200ms);
    moveTo(panelPoint(body.center()));
    clock.advance(1s);
    EXPECT_TRUE(launcher->isOpen());
    moveTo(panelPoint(QPointF(body.center().x(), body.bottom() + 40)));
    clock.advance(299ms);
    EXPECT_TRUE(launcher->isOpen());
    clock.advance(1ms);
    EXPECT_FALSE(launcher->isOpen());
}

TEST_F(LauncherFixture, ClicksActOnlyOnceReady)
{
    moveTo(onNotch());
    clock.advance(150ms);
    ASSERT_TRUE(launcher->isOpen());
    const LauncherLayout layout = *launcher->layout();
    EXPECT_TRUE(launcher->panel()->inputRegion().isEmpty()); // early clicks pass through
    launcher->click(layout.icons[1].center());
    EXPECT_TRUE(performed.isEmpty());
    EXPECT_TRUE(launcher->isOpen());
    clock.advance(150ms);
    EXPECT_EQ(launcher->panel()->inputRegion(), QRegion(layout.body.toAlignedRect()));
    // Hover follows the icons.
    moveTo(panelPoint(layout.icons[2].center()));
    EXPECT_EQ(launcher->hovered(), 2);
    launcher->click(layout.divider ? layout.divider->center() : QPointF(layout.body.center().x(), layout.body.bottom() - 2));
    EXPECT_TRUE(performed.isEmpty());
    launcher->click(layout.icons[1].center());
    EXPECT_EQ(performed, QList<LauncherItem>{launcher->items()[1]});
    EXPECT_FALSE(launcher->isOpen());
    EXPECT_EQ(launcher->hovered(), std::nullopt);
}

TEST_F(LauncherFixture, SuspensionCancelsTheDwellAndHidesTheRest)
{
    moveTo(onNotch());
    clock.advance(100ms);
    launcher->setSuspended(true);
    clock.advance(1s);
    // The dwell begun before the HUD took the notch opens nothing.
    EXPECT_FALSE(launcher->isOpen());
    moveTo(onNotch() + QPointF(1, 0));
    clock.advance(1s);
    EXPECT_FALSE(launcher->isOpen());
    EXPECT_EQ(launcher->panel()->windowOpacity(), 0);

    launcher->setSuspended(false);
    EXPECT_EQ(launcher->panel()->windowOpacity(), 1);
    EXPECT_TRUE(launcher->panel()->isVisible());
    moveTo(onNotch());
    clock.advance(150ms);
    EXPECT_TRUE(launcher->isOpen());

    // An open island closes at once and turns invisible 0.03 s later.
    launcher->setSuspended(true);
    EXPECT_FALSE(launcher->isOpen());
    EXPECT_EQ(launcher->panel()->windowOpacity(), 1);
    clock.advance(30ms);
    EXPECT_EQ(launcher->panel()->windowOpacity(), 0);
    launcher->setSuspended(false);
    EXPECT_FALSE(launcher->isOpen());
}

TEST_F(LauncherFixture, MarksAndTheRestingIsland)
{
    struct Case {
        const char* name;
        bool canCapture;
        qint64 inbox;
        bool ready;
        bool rest;
        std::optional<Mark> mark;
    };
    const Case cases[] = {
        {"blocked wins", false, 2, false, false, Mark::blocked},
        {"news", true, 2, false, false, Mark::news},
        {"ready at a virtual notch follows notchRest", true, 0, false, true, Mark::ready},
        {"nothing", true, 0, true, false, std::nullopt},
    };
    screens = {test::plainScreen()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher->canCapture = [v = c.canCapture] { return v; };
        counts.setInbox(c.inbox);
        prefs.setNotchReady(c.ready);
        prefs.setNotchRest(c.rest);
        launcher->refresh();
        EXPECT_EQ(launcher->mark(), c.mark);
        const std::optional<Notch::Form> form = launcher->closedForm(test::plainScreen());
        EXPECT_EQ(launcher->panel() && launcher->panel()->isVisible(), c.mark.has_value());
        if (c.mark) {
            ASSERT_TRUE(form);
            EXPECT_EQ(form->body, QRectF(756 - 26, 0, 52, 16));
            EXPECT_EQ(form->radius, 10);
            EXPECT_EQ(form->shoulder, 8);
        } else {
            EXPECT_FALSE(form);
        }
        EXPECT_FALSE(launcher->closedForm(test::notchedScreen()));
    }
    // No mark, yet the strip still opens the island.
    moveTo(QPointF(756, 0));
    clock.advance(350ms);
    EXPECT_TRUE(launcher->isOpen());
    EXPECT_FALSE(launcher->closedForm(test::plainScreen())); // none while open
}

TEST_F(LauncherFixture, InboxCountsRefreshTheNewsOnceTheEventLoopRuns)
{
    struct Case {
        const char* name;
        AppMode mode;
        InboxCounts::Counts counts;
        std::optional<LauncherNews> news;
        bool badge;
    };
    const Case cases[] = {
        {"unset counts: nothing waits", AppMode::build, {}, std::nullopt, false},
        {"inbox", AppMode::build, {3, 1, 5}, LauncherNews{LauncherNews::Kind::edits, {}, 3, {}}, true},
        {"returned", AppMode::build, {0, 1, 5}, LauncherNews{LauncherNews::Kind::returned, {}, 1, {}}, true},
        {"review: sent-done only", AppMode::review, {3, 1, 5}, LauncherNews{LauncherNews::Kind::checked, {}, 5, {}}, true},
        {"review without done edits", AppMode::review, {3, 1, 0}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setMode(c.mode);
        counts.setCounts(c.counts);
        QCoreApplication::processEvents();
        EXPECT_EQ(launcher->news(), c.news);
        EXPECT_EQ(launcher->editsWaiting(), c.badge);
    }
}

TEST_F(LauncherFixture, HomeIsTheNotchedScreenAndTheDotSitsInTheRightEar)
{
    // A hardware notch wins over the main screen.
    EXPECT_EQ(launcher->notch(), QRectF(660, 0, 192, 37));
    const std::optional<Notch::Form> form = launcher->closedForm(test::notchedScreen());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->body, QRectF(660 - 26, 0, 244, 37));
    EXPECT_EQ(launcher->roomCenter(), 228);

    prefs.setNotchHUD(false);
    launcher->refresh();
    EXPECT_FALSE(launcher->panel()->isVisible());
    EXPECT_TRUE(launcher->zones().isEmpty());
    moveTo(onNotch());
    clock.advance(1s);
    EXPECT_FALSE(launcher->isOpen());
}

TEST_F(LauncherFixture, ZonesFollowTheState)
{
    const QList<QRectF> closed = launcher->zones();
    ASSERT_EQ(closed.size(), 2);
    // The resting island lives on the home screen, the notched one; the
    // other screen has the strip only.
    EXPECT_EQ(closed[0], QRectF(756 - 80, -2, 160, 4));
    EXPECT_EQ(closed[1], QRectF(1512 + 660 - 6, -2, 204, 39));
    launcher->setSuspended(true);
    EXPECT_TRUE(launcher->zones().isEmpty());
}

} // namespace
} // namespace tolvan

namespace tolvan {
namespace {

TEST_F(LauncherFixture, ProjectMenuPicksRunAfterTheIslandClosed)
{
    prefs.selectProject(dir.filePath(QStringLiteral("shop")));
    struct Case {
        const char* name;
        std::function<std::optional<qsizetype>(const QList<ProjectChoice>&)> pick;
        QStringList calls;
    };
    QStringList calls;
    launcher->switchProject = [&](const std::optional<QString>& f) {
        calls.append(QStringLiteral("switch ") + f.value_or(QStringLiteral("none")).section(u'/', -1));
    };
    launcher->chooseProject = [&] { calls.append(QStringLiteral("choose")); };
    const auto indexOf = [](ProjectChoice::Kind kind) {
        return [kind](const QList<ProjectChoice>& rows) -> std::optional<qsizetype> {
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].kind == kind)
                    return i;
            return std::nullopt;
        };
    };
    const Case cases[] = {
        {"dismissed", [](const QList<ProjectChoice>&) { return std::nullopt; }, {}},
        {"current kept", indexOf(ProjectChoice::Kind::project), {}},
        {"no project", indexOf(ProjectChoice::Kind::noProject), {QStringLiteral("switch none")}},
        {"choose", indexOf(ProjectChoice::Kind::choose), {QStringLiteral("choose")}},
        {"header", indexOf(ProjectChoice::Kind::header), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        bool openDuringMenu = false;
        launcher->menuRunner = [&](const QList<ProjectChoice>& rows, QPoint) {
            openDuringMenu = launcher->isOpen() && launcher->menuShown();
            return c.pick(rows);
        };
        prefs.selectProject(dir.filePath(QStringLiteral("shop")));
        openAtNotch();
        ASSERT_TRUE(launcher->layout()->project);
        launcher->click(launcher->layout()->project->center());
        EXPECT_TRUE(openDuringMenu);
        EXPECT_FALSE(launcher->isOpen());
        EXPECT_FALSE(launcher->menuShown());
        EXPECT_EQ(calls, c.calls);
        moveTo(QPointF(300, 400));
    }
}

TEST(LauncherPlatformTest, TheNullFamilyHasNoPointerWatch)
{
    QString error;
    const auto platform = Platform::load(Platform::Choice{Platform::Family::null, false, QStringLiteral("test"), {}});
    EXPECT_EQ(platform->pointerWatch(&error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace tolvan

#include "island/LauncherTip.h"

namespace tolvan {
namespace {

TEST_F(LauncherFixture, TipsDropInSlideWithCrossFadedWordsAndFadeOut)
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
    openAtNotch();
    driver.step(800);
    const LauncherLayout layout = *launcher->layout();
    const int top = int(launcher->panel()->y() + layout.body.bottom() + 6);
    const auto frameUnder = [&](int icon) {
        const QSize size = launcher->tip()->fittingSize();
        return QRect(int(std::round(launcher->panel()->x() + layout.icons[icon].center().x() - size.width() / 2.0)),
                     top, size.width(), size.height());
    };

    // Appearing: 4 higher and clear, then dropping into place as it fades in.
    moveTo(panelPoint(layout.icons[0].center()));
    ASSERT_TRUE(launcher->tip());
    EXPECT_EQ(launcher->tip()->title(), title(launcher->items()[0]));
    EXPECT_TRUE(launcher->tipPanel()->isVisible());
    EXPECT_EQ(launcher->tipPanel()->y(), top - 4);
    EXPECT_EQ(launcher->tip()->alpha(), 0);
    driver.step(64);
    EXPECT_GT(launcher->tip()->alpha(), 0.3);
    EXPECT_LT(launcher->tip()->alpha(), 1);
    driver.step(112);
    EXPECT_EQ(launcher->tip()->alpha(), 1);
    EXPECT_EQ(launcher->tipPanel()->geometry(), frameUnder(0));
    EXPECT_EQ(launcher->tipPanel()->width(), 250);

    // To the next icon: the words cross-fade in 0.14 s, the tip slides in 0.18 s.
    const QRect before = launcher->tipPanel()->geometry();
    moveTo(panelPoint(layout.icons[1].center()));
    EXPECT_EQ(launcher->tip()->title(), title(launcher->items()[1]));
    EXPECT_EQ(launcher->tip()->wordsMix(), 0);
    driver.step(64);
    EXPECT_GT(launcher->tip()->wordsMix(), 0.2);
    EXPECT_LT(launcher->tip()->wordsMix(), 1);
    EXPECT_GT(launcher->tipPanel()->x(), before.x());
    EXPECT_LT(launcher->tipPanel()->x(), frameUnder(1).x());
    driver.step(128);
    EXPECT_EQ(launcher->tip()->wordsMix(), 1);
    EXPECT_EQ(launcher->tipPanel()->geometry(), frameUnder(1));
    // Within the same icon nothing changes.
    moveTo(panelPoint(layout.icons[1].center() + QPointF(5, 3)));
    EXPECT_EQ(launcher->tip()->wordsMix(), 1);
    EXPECT_EQ(launcher->tipPanel()->geometry(), frameUnder(1));

    // Onto the divider: it fades out; a tip shown meanwhile wins.
    const QPointF divider = panelPoint(QPointF(layout.body.center().x(), layout.body.bottom() - 3));
    moveTo(divider);
    EXPECT_FALSE(launcher->hovered());
    driver.step(48);
    EXPECT_LT(launcher->tip()->alpha(), 1);
    EXPECT_GT(launcher->tip()->alpha(), 0);
    moveTo(panelPoint(layout.icons[2].center()));
    driver.step(240);
    EXPECT_TRUE(launcher->tipPanel()->isVisible());
    EXPECT_EQ(launcher->tip()->alpha(), 1);
    EXPECT_EQ(launcher->tipPanel()->geometry(), frameUnder(2));
    moveTo(divider);
    driver.step(96);
    EXPECT_TRUE(launcher->tipPanel()->isVisible());
    driver.step(48);
    EXPECT_FALSE(launcher->tipPanel()->isVisible());
}

TEST_F(LauncherFixture, TipsStay8InsideTheScreen)
{
    ScreenFacts narrow;
    narrow.frame = QRectF(0, 0, 400, 300);
    narrow.visibleFrame = QRectF(0, 24, 400, 276);
    screens = {narrow};
    launcher->refresh();
    moveTo(QPointF(200, 0));
    clock.advance(350ms);
    ASSERT_TRUE(launcher->isOpen());
    clock.advance(150ms);
    const LauncherLayout layout = *launcher->layout();
    moveTo(panelPoint(layout.icons.first().center()));
    driver.step(400);
    EXPECT_EQ(launcher->tipPanel()->x(), 8);
    moveTo(panelPoint(layout.icons.last().center()));
    driver.step(400);
    EXPECT_EQ(launcher->tipPanel()->geometry().right() + 1, 400 - 8);
}

} // namespace
} // namespace tolvan
