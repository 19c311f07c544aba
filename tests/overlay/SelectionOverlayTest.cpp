// The overlay controller on the offscreen screen: what each way of closing
// hands back and logs, the two time limits, the Ctrl shortcuts at the window
// and the voice wiring, with a real view and a voice the test drives.
#include "SelectionOverlayFixture.h"
#include "support/OverlayDesktopOf.h"

#include "island/NotchHUD.h"
#include "island/NotchShapeView.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "ui/HUDPill.h"

#include <QThread>
#include <QTimer>

using namespace tolvan;
using namespace tolvan::test;
using Reason = SelectionOverlay::CloseReason;

namespace {

// The log lines, without the one the overlay writes after its first frame:
// when the window system lets it paint is not what these tests check.
QStringList entriesOf(const LogCapture& log)
{
    QStringList entries = log.entries();
    entries.removeIf([](const QString& line) { return line.contains(QStringLiteral("overlay first frame")); });
    return entries;
}

class SelectionOverlayTest : public OverlayFixture {};

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST_F(SelectionOverlayTest, ReturnCommitsTheAreasAndClosesTheWindow)
{
    LogCapture log;
    QFuture<QList<SelectedRegion>> future = open();
    ASSERT_TRUE(view && panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), screen->geometry());
    EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), screen->geometry().size()));

    key(Qt::Key_Return);
    EXPECT_FALSE(future.isFinished()) << "Return with no area does nothing";
    drag({20, 30}, {120, 90});
    drag({200, 200}, {260, 300});
    key(Qt::Key_Return);
    const QList<SelectedRegion> areas = result(future);
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(areas[0].rect, QRectF(20, 30, 100, 60));
    EXPECT_EQ(areas[1].rect, QRectF(200, 200, 60, 100));
    EXPECT_EQ(overlay->panel(), nullptr);
    EXPECT_TRUE(!panel || !panel->isVisible());
    EXPECT_EQ(entriesOf(log), (QStringList{"INFO capture: overlay shown · multi-region",
                                          "INFO capture: overlay closed: committed · 2 area(s)"}));
}

TEST_F(SelectionOverlayTest, EachReasonDecidesTheAreasAndOnlyTheFirstCloseCounts)
{
    struct Case {
        Reason reason;
        bool keepsAreas;
        const char* logged;
    };
    const QList<Case> cases{
        {Reason::escape, false, "escape"},
        {Reason::globalEscape, false, "globalEscape"},
        {Reason::retrigger, true, "retrigger"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        QFuture<QList<SelectedRegion>> future = open();
        drag({20, 30}, {120, 90});
        if (c.reason == Reason::escape)
            key(Qt::Key_Escape);
        else
            overlay->cancel(c.reason);
        overlay->cancel(Reason::globalEscape); // a second close
        const QList<SelectedRegion> areas = result(future);
        EXPECT_EQ(areas.size(), c.keepsAreas ? 1 : 0) << c.logged;
        EXPECT_EQ(entriesOf(log).last(),
                  QStringLiteral("INFO capture: overlay closed: %1 · %2 area(s)").arg(c.logged).arg(c.keepsAreas))
            << c.logged;
        EXPECT_EQ(entriesOf(log).size(), 2) << "a second close logs nothing";
    }

    // A right click closes only an empty overlay.
    QFuture<QList<SelectedRegion>> future = open();
    drag({20, 30}, {120, 90});
    click({300, 300}, Qt::RightButton);
    EXPECT_FALSE(future.isFinished());
    overlay = nullptr; // dropped while open: the future still ends, cancelled
    EXPECT_TRUE(future.isFinished());
    EXPECT_TRUE(future.isCanceled()) << "a dropped overlay resumes nobody with areas";
    future = open();
    LogCapture log;
    click({300, 300}, Qt::RightButton);
    EXPECT_TRUE(result(future).isEmpty());
    EXPECT_TRUE(log.contains("overlay closed: rightClick · 0 area(s)"));
}

TEST_F(SelectionOverlayTest, SingleAreaModeEndsWithTheAreaAndItsTextEstimate)
{
    // One word whose centre lies in the area to be drawn (pixels = points here
    // when the screen ratio is 1).
    const qreal ratio = screen->devicePixelRatio();
    QPromise<QList<TextTokens::FrameWord>> words;
    words.start();
    LogCapture log;
    QFuture<QList<SelectedRegion>> future = open(false, quick(), words.future());
    words.addResult(QList<TextTokens::FrameWord>{{QStringLiteral("hello"), QRectF(40 * ratio, 40 * ratio, 30 * ratio, 10 * ratio), 0}});
    words.finish();
    waitUntil([&] { return false; }, 30);
    drag({20, 30}, {120, 90});
    const QList<SelectedRegion> areas = result(future);
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0].rect, QRectF(20, 30, 100, 60));
    EXPECT_GT(areas[0].textTokens, 0) << "the single area hands its estimate too";
    EXPECT_EQ(entriesOf(log), (QStringList{"INFO capture: overlay shown · single",
                                          "INFO capture: overlay closed: selected · 1 area(s)"}));
}

TEST_F(SelectionOverlayTest, ANullPictureOpensNothing)
{
    LogCapture log;
    overlay = std::make_unique<SelectionOverlayController>(test::overlayDesktop(), nullptr, prefs.get(), quick());
    QFuture<QList<SelectedRegion>> future = overlay->run(screen, QImage(), ImageBudget{}, true, nullptr, {});
    ASSERT_TRUE(future.isFinished());
    EXPECT_TRUE(future.result().isEmpty());
    EXPECT_EQ(overlay->panel(), nullptr);
    EXPECT_EQ(entriesOf(log), QStringList{"ERROR capture: overlay closed: no frozen picture"});
    // run is once per overlay.
    EXPECT_TRUE(overlay->run(screen, frozen, ImageBudget{}, true, nullptr, {}).result().isEmpty());
    EXPECT_EQ(overlay->panel(), nullptr);
}

TEST_F(SelectionOverlayTest, TheLifetimeEndsABusyOverlayWithItsAreas)
{
    OverlayTimings t = quick();
    t.lifetime = std::chrono::milliseconds(400);
    // Out of reach of the loop below, so only the lifetime can end it,
    // however slowly a loaded machine runs the loop.
    t.inactivity = std::chrono::milliseconds(8000);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QFuture<QList<SelectedRegion>> future = open(true, t);
    drag({20, 30}, {120, 90});
    // Keys every 50 ms do not restart the lifetime: were it restarted, the
    // overlay would still be open when the loop gives up.
    while (!future.isFinished() && clock.elapsed() < 6000) {
        if (panel)
            key(Qt::Key_A);
        settle(50);
    }
    ASSERT_TRUE(future.isFinished());
    EXPECT_GE(clock.elapsed(), 380);
    EXPECT_EQ(future.result().size(), 1);
    EXPECT_TRUE(log.contains("overlay closed: maxLifetime · 1 area(s)"));
}

TEST_F(SelectionOverlayTest, InactivityIsRestartedByPressesButNotByMoves)
{
    OverlayTimings t = quick();
    // Far above one step of the drag below, however slowly a loaded machine
    // runs it, and far below the drag's whole length.
    t.inactivity = std::chrono::milliseconds(1000);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    QFuture<QList<SelectedRegion>> future = open(true, t);
    // Drag steps every 60 ms hold it open well past one inactivity.
    mouse(view, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 30; ++i) {
        settle(60);
        ASSERT_FALSE(future.isFinished()) << "after " << clock.elapsed() << " ms of dragging";
        mouse(view, QEvent::MouseMove, QPointF(10 + 3 * i, 10 + 2 * i), Qt::NoButton, Qt::LeftButton);
    }
    ASSERT_GT(clock.elapsed(), 1500);
    mouse(view, QEvent::MouseButtonRelease, {100, 70}, Qt::LeftButton, Qt::NoButton);
    const qint64 released = clock.elapsed();
    // Moves without a button do not.
    while (!future.isFinished() && clock.elapsed() < released + 6000) {
        if (view)
            mouse(view, QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
        settle(30);
    }
    ASSERT_TRUE(future.isFinished());
    // A coarse timer may end up to 5% early.
    EXPECT_GE(clock.elapsed() - released, 900);
    EXPECT_TRUE(log.contains("overlay closed: inactivity · 1 area(s)"));
    EXPECT_EQ(future.result().size(), 1);

    // A time limit on an empty overlay hands no areas.
    LogCapture second;
    future = open(true, t);
    EXPECT_TRUE(result(future).isEmpty());
    EXPECT_TRUE(second.contains("overlay closed: inactivity · 0 area(s)"));
}

TEST_F(SelectionOverlayTest, CtrlShortcutsAreCaughtAtTheWindowWithCtrlAlone)
{
    QFuture<QList<SelectedRegion>> future = open();
    drag({20, 30}, {120, 90});
    drag({200, 200}, {260, 300});
    ASSERT_EQ(view->model().regions().size(), 2);

    // Ctrl+Shift+Z is not undo.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->model().regions().size(), 2);
    LogCapture log;
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->model().regions().size(), 1);
    EXPECT_EQ(entriesOf(log), QStringList{"INFO capture: undo: 1 area(s) as before"});

    // The window claims the combinations before any shortcut of the focused
    // child, the others it leaves alone.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_1, Qt::ControlModifier);
    override.ignore();
    QCoreApplication::sendEvent(view, &override);
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    other.ignore();
    QCoreApplication::sendEvent(view, &other);
    EXPECT_FALSE(other.isAccepted());

    // The active area's note card shows the tool strip: Ctrl+2 takes the box.
    QKeyEvent toolKey(QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(panel->route(&toolKey));
    EXPECT_EQ(view->model().tool(), MarkTool::box);
    key(Qt::Key_Escape);
    result(future);
}

TEST_F(SelectionOverlayTest, TheTriggerTapSwitchesTheMicrophone)
{
    prefs->setMicOnTap(true);
    voice = std::make_unique<FakeVoice>();
    QFuture<QList<SelectedRegion>> future = open();
    LogCapture log;
    overlay->toggleMicrophone();
    EXPECT_EQ(voice->starts, 0);
    drag({20, 30}, {120, 90});
    EXPECT_EQ(voice->starts, 0) << "with micOnTap a selection does not open the microphone";
    EXPECT_EQ(voice->adopted.size(), 1) << "the chosen area adopts what was said before";
    overlay->toggleMicrophone();
    EXPECT_EQ(voice->starts, 1);
    overlay->toggleMicrophone();
    EXPECT_FALSE(voice->microphone);
    overlay->toggleMicrophone();
    EXPECT_TRUE(voice->microphone);
    EXPECT_EQ(voice->starts, 1) << "a started dictation only reopens the microphone";
    EXPECT_EQ(entriesOf(log), (QStringList{"INFO voice: tap ignored: no area yet", "INFO voice: tap → microphone on",
                                          "INFO voice: tap → microphone off", "INFO voice: tap → microphone on"}));
    key(Qt::Key_Escape);
    result(future);

    // A single-tap trigger: the tap does nothing.
    prefs->setTriggerIsDoubleTap(false);
    future = open();
    drag({20, 30}, {120, 90});
    LogCapture quiet;
    overlay->toggleMicrophone();
    EXPECT_TRUE(entriesOf(quiet).isEmpty());
    overlay->cancel(Reason::escape);
    result(future);
}

TEST_F(SelectionOverlayTest, ACommitWaitsForTheLastSpokenPhrase)
{
    prefs->setMicOnTap(false);
    voice = std::make_unique<FakeVoice>();
    QFuture<QList<SelectedRegion>> future = open();
    drag({20, 30}, {120, 90});
    ASSERT_EQ(voice->starts, 1) << "the first selection opens the microphone";
    ASSERT_TRUE(voice->target);
    const std::optional<QUuid> id = voice->target();
    ASSERT_TRUE(id);
    // Chunk 2 before chunk 1: joined in chunk order with one space.
    voice->deliver(id, 2, QStringLiteral("  world "));
    voice->deliver(id, 1, QStringLiteral("hello"));
    EXPECT_EQ(view->model().regions()[0].note, QStringLiteral("hello world"));
    EXPECT_EQ(view->model().pendingLength(), 0) << "chunk 1 is not the newest";
    voice->deliver(id, 3, QStringLiteral("again"));
    EXPECT_EQ(view->model().pendingLength(), 5);

    LogCapture log;
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_TRUE(overlay->isFinishing());
    EXPECT_EQ(voice->stops, QList<bool>{true}) << "the second Return is ignored";
    EXPECT_FALSE(future.isFinished());
    overlay->toggleMicrophone(); // does nothing while waiting
    voice->deliver(id, 4, QStringLiteral("last"));
    voice->endFlush();
    const QList<SelectedRegion> areas = result(future);
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0].note, QStringLiteral("hello world again last"));
    EXPECT_EQ(entriesOf(log), QStringList{"INFO capture: overlay closed: committed · 1 area(s)"});

    // Escape during the wait closes at once with nothing.
    future = open();
    drag({20, 30}, {120, 90});
    key(Qt::Key_Return);
    LogCapture escape;
    key(Qt::Key_Escape);
    EXPECT_TRUE(result(future).isEmpty());
    voice->endFlush();
    settle(20);
    EXPECT_EQ(entriesOf(escape), QStringList{"INFO capture: overlay closed: escape · 0 area(s)"});
}

TEST_F(SelectionOverlayTest, TheIslandFollowsTheSettingsAndPassesToTheHudOnClose)
{
    // Without the island setting the hints go into the pill.
    prefs->setNotchPill(false);
    QFuture<QList<SelectedRegion>> plain = open();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->notch());
    EXPECT_FALSE(view->hintPill()->isHidden());
    key(Qt::Key_Escape);
    result(plain);

    prefs->setNotchPill(true);
    QFuture<QList<SelectedRegion>> future = open();
    ASSERT_TRUE(view && view->notch());
    EXPECT_TRUE(view->hintPill()->isHidden());
    drag({40, 200}, {300, 400});
    ASSERT_TRUE(view->notchView() && view->notchView()->form());
    const Notch::Form island = *view->notchView()->form();
    ASSERT_TRUE(test::waitUntil([&] { return view->islandAlpha() > 0.9; }, 2000));
    key(Qt::Key_Return);
    ASSERT_EQ(result(future).size(), 1);
    // The HUD holds the island's outline now, waiting for the shot's message.
    NotchShapeView* hud = NotchHUD::shared().view();
    ASSERT_TRUE(hud);
    ASSERT_TRUE(hud->form());
    EXPECT_EQ(hud->form()->body.size(), island.body.size());
}
