/*
 * Drives OverlayModel through the Overlay helper, which feeds presses, drags, releases and keys
 * the way the widget would and collects the log lines and finish requests of every returned
 * OverlayEffects. The tests then check the model's areas, marks, covers, tools, undo depth, notes
 * and dictation, along with effect fields such as used, activity, dirty, areaChosen and userEdit.
 * All input points are view points on a 1000 × 800 screen at scale 2. Stored badges, tips, shapes
 * and covers are relative to their area's top-left, so they are the input point minus the area
 * origin.
 */
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayModel.h"

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvan {
namespace {

using namespace std::chrono_literals;
using Reason = SelectionOverlay::CloseReason;
using Time = OverlayModel::Time;

// Doubles as the expected result whenever a click takes the whole screen.
const QRectF screen(0, 0, 1000, 800);
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;

// Drives the model as the widget would: a press, drag steps a few points
// apart, a release; every effect's log lines are kept in order.
class Overlay {
public:
    // The model gets the shared screen, scale 2 and a default ImageBudget. multiRegion false puts
    // it in single-area mode, where choosing an area finishes at once.
    explicit Overlay(bool multiRegion = true, OverlayOptions options = {})
        : model(screen, 2, ImageBudget{}, multiRegion, options)
    {
    }

    // Keeps the effects' log lines and any finish, then returns the effects unchanged so the
    // caller can still inspect them.
    OverlayEffects take(OverlayEffects effects)
    {
        log << effects.logLines;
        if (effects.finish)
            finishes.append(*effects.finish);
        return effects;
    }

    // Press and release at the same point with no drag in between. Both effects pass through take
    // so nothing is lost from the log.
    OverlayEffects click(QPointF p, Qt::KeyboardModifiers modifiers = none)
    {
        take(model.press(p, modifiers));
        return take(model.release(p, modifiers));
    }

    // Press at the first point, drag through the others in steps of at most
    // 2 points, release at the last.
    OverlayEffects drag(const QList<QPointF>& path, Qt::KeyboardModifiers modifiers = none)
    {
        take(model.press(path.front(), modifiers));
        QPointF at = path.front();
        for (const QPointF& next : path.mid(1)) {
            // The number of steps is the segment length divided by 2, rounded up, and at least 1.
            // For example, from (100,100) to (160,160) the length is about 84.85, giving 43 steps
            // of about 1.97. A zero-length segment still sends one drag.
            const int steps = std::max(1, int(std::ceil(std::hypot(next.x() - at.x(), next.y() - at.y()) / 2)));
            for (int i = 1; i <= steps; ++i)
                take(model.drag(at + (next - at) * (double(i) / steps), modifiers));
            at = next;
        }
        return take(model.release(at, modifiers));
    }

    // Defaults to a zero Time. Tests that time double presses pass their own times.
    OverlayEffects key(int key, Qt::KeyboardModifiers modifiers = none, Time now = Time{})
    {
        return take(model.key(key, modifiers, now));
    }

    // A new area by dragging, made active.
    void area(const QRectF& rect) { drag({rect.topLeft(), rect.bottomRight()}); }

    OverlayModel model;
    // Every log line from every effect, in arrival order.
    QStringList log;
    // Every finish request, in order. A test can see several closes of the same model.
    QList<OverlayEffects::Finish> finishes;
};

TEST(OverlayModel, SingleAreaClickTakesWindowOrScreenByPreferenceXorAlt)
{
    const QRectF window(100, 100, 300, 200);
    const struct {
        bool clickTakesWindow;
        Qt::KeyboardModifiers modifiers;
        QRectF taken;
        QString line;
    } cases[] = {
        {true, none, window, "click → window"},
        {true, Qt::AltModifier, screen, "click → whole screen"},
        {false, none, screen, "click → whole screen"},
        {false, Qt::AltModifier, window, "click → window"},
    };
    for (const auto& c : cases) {
        // Single-area mode with the first option flag set per case, so the first click closes the
        // overlay.
        Overlay overlay(false, OverlayOptions{c.clickTakesWindow, true});
        overlay.model.setWindows({{window, "editor", 0}});
        // The click at (150,150) lies inside the 300 × 200 window. Whether it takes the window or
        // the screen depends only on the preference flag combined with Alt.
        overlay.click({150, 150}, c.modifiers);
        ASSERT_EQ(overlay.finishes.size(), 1);
        EXPECT_EQ(overlay.finishes[0].reason, Reason::selected);
        ASSERT_EQ(overlay.finishes[0].areas.size(), 1);
        EXPECT_EQ(overlay.finishes[0].areas[0].rect, c.taken);
        EXPECT_EQ(overlay.log, QStringList{c.line});
    }
}

TEST(OverlayModel, SingleAreaDragsJudgedByTheWholePress)
{
    const struct {
        QList<QPointF> path;
        std::optional<QRectF> selected; // none: the overlay stays open
    } cases[] = {
        {{{100, 100}, {103, 105}}, QRectF(100, 100, 3, 5)},        // 5.8 away: a drag of 3 × 5
        {{{100, 100}, {103, 103}}, screen},                        // 4.2 away: a click takes the screen
        {{{100, 100}, {110, 102}}, std::nullopt},                  // 10 × 2: too low for an area
        {{{100, 100}, {160, 160}, {101, 101}}, std::nullopt},      // a band taken back takes nothing
        {{{100, 100}, {160, 160}, {103, 105}}, QRectF(100, 100, 3, 5)},
    };
    for (const auto& c : cases) {
        // The first option flag is false, so a click takes the screen, as in the second case.
        Overlay overlay(false, OverlayOptions{false, true});
        overlay.drag(c.path);
        // An empty expectation means the press must leave the overlay open, with no finish at all.
        if (!c.selected) {
            EXPECT_TRUE(overlay.finishes.isEmpty()) << c.path.back().x();
            continue;
        }
        ASSERT_EQ(overlay.finishes.size(), 1) << c.path.back().x();
        EXPECT_EQ(overlay.finishes[0].areas[0].rect, *c.selected);
    }
}

TEST(OverlayModel, WindowRectIsInViewPointsAndAtLeast8By8)
{
    Overlay overlay;
    // The overlay's screen sits right of a 1920-wide primary screen.
    overlay.model.setGlobalOrigin({1920, 0});
    overlay.model.setWindows({{{1900, 50, 300, 200}, "front", 0},
                              {{2916, 700, 100, 100}, "corner", 0}, // 4 × 100 of it on this screen
                              {{1800, 0, 2000, 900}, "back", 0}});
    // front is at global x 1900, which is local −20 to 280. Clipped to the screen it becomes
    // (0,50,280,200).
    EXPECT_EQ(overlay.model.windowRect({100, 100}), QRectF(0, 50, 280, 200));
    // At (500,500) only back holds the point. It is local −120 to 1880 by 0 to 900, and clipped it
    // is the whole screen.
    EXPECT_EQ(overlay.model.windowRect({500, 500}), QRectF(0, 0, 1000, 800));
    // corner is the front-most window holding (998,750), but only 4 points of its width are on
    // screen. The result is nullopt, even though back also holds the point.
    EXPECT_EQ(overlay.model.windowRect({998, 750}), std::nullopt);
}

TEST(OverlayModel, FirstClickInMultiModeAddsAnAreaLaterClicksOnlyKeepTheActiveOne)
{
    Overlay overlay;
    overlay.model.setWindows({{{100, 100, 300, 200}, "editor", 0}});
    // Hovering over a window, with no area yet, offers that window both as the highlight and as
    // the pending area.
    overlay.model.pointerMoved({150, 150}, none);
    EXPECT_EQ(overlay.model.hoverWindow(), QRectF(100, 100, 300, 200));
    EXPECT_EQ(overlay.model.pendingRect(), QRectF(100, 100, 300, 200));

    // In multi mode the first click adds the hovered window as area 0, activates it, shows the
    // note card and reports the area's id. It does not close the overlay.
    const OverlayEffects effects = overlay.click({150, 150});
    ASSERT_EQ(overlay.model.regions().size(), 1);
    EXPECT_EQ(overlay.model.regions()[0].rect, QRectF(100, 100, 300, 200));
    EXPECT_EQ(overlay.model.active(), 0);
    EXPECT_TRUE(overlay.model.noteCardShown());
    EXPECT_EQ(effects.areaChosen, overlay.model.regions()[0].id);
    EXPECT_TRUE(overlay.finishes.isEmpty());
    // With an area present no window is offered and a click outside adds nothing.
    EXPECT_EQ(overlay.model.hoverWindow(), std::nullopt);
    overlay.model.pointerMoved({600, 600}, none);
    EXPECT_EQ(overlay.model.hoverWindow(), std::nullopt);
    // Once an area exists, a click on empty screen neither adds an area nor changes the active
    // one.
    overlay.click({600, 600});
    EXPECT_EQ(overlay.model.regions().size(), 1);
    EXPECT_EQ(overlay.model.active(), 0);
}

TEST(OverlayModel, HighlightedWindowFollowsAltAndStaysNearItsEdge)
{
    Overlay overlay;
    overlay.model.setWindows({{{100, 100, 300, 200}, "editor", 0}, {{0, 0, 1000, 800}, "desktop", 0}});
    overlay.model.pointerMoved({150, 150}, none);
    EXPECT_EQ(overlay.model.hoverWindow(), QRectF(100, 100, 300, 200));
    // Just outside its edge it stays, so the edge can be grabbed.
    overlay.model.pointerMoved({96, 150}, none);
    EXPECT_EQ(overlay.model.hoverWindow(), QRectF(100, 100, 300, 200));
    // (80,150) is 20 points out, so the highlight falls to the desktop window, which covers the
    // screen.
    overlay.model.pointerMoved({80, 150}, none);
    EXPECT_EQ(overlay.model.hoverWindow(), screen);
    // Alt makes a click take the screen: nothing is highlighted.
    const OverlayEffects alt = overlay.model.modifiersChanged(Qt::AltModifier);
    EXPECT_EQ(overlay.model.hoverWindow(), std::nullopt);
    // The change of highlight comes back as a dirty region so the view repaints.
    EXPECT_FALSE(alt.dirty.isEmpty());
    overlay.model.modifiersChanged(none);
    // When the pointer leaves the view, the highlight clears.
    overlay.model.pointerLeft();
    EXPECT_EQ(overlay.model.hoverWindow(), std::nullopt);
}

TEST(OverlayModel, PointClicksNumberMarksAndReuseFreedNumbers)
{
    Overlay overlay;
    // The area spans 100–500 by 100–400 and stays active, so the following clicks place point
    // marks in it.
    overlay.area({100, 100, 400, 300});
    overlay.click({150, 150});
    overlay.click({250, 150});
    overlay.click({350, 150});
    const auto numbers = [&] {
        QList<int> list;
        for (const AreaMark& mark : overlay.model.regions()[0].marks)
            list.append(mark.number);
        return list;
    };
    EXPECT_EQ(numbers(), (QList<int>{1, 2, 3}));
    // The click at (150,150) minus the area origin (100,100) gives the badge (50,50).
    EXPECT_EQ(overlay.model.regions()[0].marks[0].badge, QPointF(50, 50)); // area-local
    // (250,150) is the centre of badge 2, so the click removes that mark instead of adding one.
    overlay.click({250, 150}); // on badge 2: removed
    EXPECT_EQ(numbers(), (QList<int>{1, 3}));
    overlay.click({250, 300});
    // The freed number 2 is reused, but the new mark is appended after mark 3.
    EXPECT_EQ(numbers(), (QList<int>{1, 3, 2}));
    EXPECT_EQ(overlay.log,
              (QStringList{"mark 1 on area 1", "mark 2 on area 1", "mark 3 on area 1", "mark removed from area 1",
                           "mark 2 on area 1"}));
    // One undo brings back what the last click changed.
    overlay.key(Qt::Key_Z, Qt::ControlModifier);
    // The first undo removes the re-added mark 2.
    EXPECT_EQ(numbers(), (QList<int>{1, 3}));
    overlay.key(Qt::Key_Z, Qt::ControlModifier);
    // The second undo restores the removed mark 2 to its old place in the list, between 1 and 3.
    EXPECT_EQ(numbers(), (QList<int>{1, 2, 3}));
}

TEST(OverlayModel, BadgePressesThatChangeNothingLeaveNothingToUndo)
{
    Overlay overlay;
    overlay.area({100, 100, 300, 300});
    overlay.area({500, 100, 300, 300});
    // Area 0 is made active so the click places mark 1 in it, at local (100,100). Area 1 is then
    // made active again.
    overlay.model.choose(0);
    overlay.click({200, 200});
    overlay.model.choose(1);
    // Saved so the test can show that the following presses push no undo entry.
    const qsizetype depth = overlay.model.undoDepth();
    // A click on a badge of an area that is not active only activates it.
    overlay.click({200, 200});
    EXPECT_EQ(overlay.model.active(), 0);
    EXPECT_EQ(overlay.model.regions()[0].marks.size(), 1);
    EXPECT_EQ(overlay.model.undoDepth(), depth);
    // Dragged out and back onto its place: not a click, so the mark stays.
    overlay.drag({{200, 200}, {260, 200}, {200, 200}});
    ASSERT_EQ(overlay.model.regions()[0].marks.size(), 1);
    EXPECT_EQ(overlay.model.regions()[0].marks[0].badge, QPointF(100, 100));
    EXPECT_FALSE(overlay.model.regions()[0].marks[0].tip);
    EXPECT_EQ(overlay.model.undoDepth(), depth);
    EXPECT_FALSE(overlay.log.contains("mark removed from area 1"));
}

TEST(OverlayModel, DraggingABadgeAwayMakesAnArrowBackToItsPlace)
{
    Overlay overlay;
    overlay.area({100, 100, 300, 300});
    overlay.click({200, 200});
    // The drag moves the badge by (50,0) to local (150,100). The tip stays at the badge's old
    // place, (100,100), which turns the mark into an arrow.
    overlay.drag({{200, 200}, {250, 200}});
    const AreaMark mark = overlay.model.regions()[0].marks[0];
    EXPECT_EQ(mark.badge, QPointF(150, 100));
    EXPECT_EQ(mark.tip, QPointF(100, 100));
    // One undo puts the badge back and removes the tip.
    overlay.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(overlay.model.regions()[0].marks[0].badge, QPointF(100, 100));
    EXPECT_FALSE(overlay.model.regions()[0].marks[0].tip);
}

TEST(OverlayModel, ToolsFallBackToPointAfterOneMarkUnlessSticky)
{
    Overlay overlay;
    overlay.area({100, 100, 400, 400});
    // A non-sticky box tool lasts for one mark, then reverts to point.
    overlay.model.chooseTool(MarkTool::box, false);
    overlay.drag({{150, 150}, {200, 200}});
    EXPECT_EQ(overlay.model.tool(), MarkTool::point);
    overlay.model.chooseTool(MarkTool::box, true);
    overlay.drag({{150, 300}, {200, 350}});
    // Together with the first box, this gives 3 marks. With sticky set, the tool is still box
    // after both drags.
    overlay.drag({{300, 300}, {350, 350}});
    EXPECT_EQ(overlay.model.tool(), MarkTool::box);
    EXPECT_EQ(overlay.model.regions()[0].marks.size(), 3);
    EXPECT_EQ(overlay.log.mid(0, 3), (QStringList{"box 1 on area 1", "box 2 on area 1", "box 3 on area 1"}));
    // Asking for a sticky point tool still reports not sticky.
    overlay.model.chooseTool(MarkTool::point, true);
    EXPECT_FALSE(overlay.model.toolIsSticky());
}

TEST(OverlayModel, ToolKeysNeedTheStripAndTwoPressesWithinHalfASecond)
{
    Overlay overlay;
    // An arbitrary base time. The cases are spaced 10 s apart from it.
    const Time t0{1000s};
    // Without the tool strip the keys go on to the focused control.
    EXPECT_FALSE(overlay.key(Qt::Key_2, Qt::ControlModifier, t0).used);
    overlay.model.setToolStripRect(QRectF(10, 700, OverlayDrawing::toolStripWidth(), 30));
    // With a strip but no area and no note card, the key is still not consumed.
    EXPECT_FALSE(overlay.key(Qt::Key_2, Qt::ControlModifier, t0).used); // no area, no note card
    overlay.area({100, 100, 300, 300});

    const struct {
        int key;
        Time second;
        MarkTool tool;
        bool sticky;
    } cases[] = {
        {Qt::Key_2, t0 + 499ms, MarkTool::box, true},
        {Qt::Key_2, t0 + 500ms, MarkTool::box, false},
        {Qt::Key_6, t0 + 100ms, MarkTool::marker, true},
        {Qt::Key_1, t0 + 100ms, MarkTool::point, false},
    };
    for (const auto& c : cases) {
        // The 10 s offset keeps each first press far from the previous case's presses, so it
        // cannot pair with them.
        const Time start = c.second + 10s; // far from the case before
        ASSERT_TRUE(overlay.key(c.key, Qt::ControlModifier, start).used);
        // The gap between the two presses is c.second − t0. For Key_2, 499 ms makes the tool
        // sticky and 500 ms does not. Key_1 selects point, which is not sticky even at 100 ms
        // apart.
        const OverlayEffects second = overlay.key(c.key, Qt::ControlModifier, start + (c.second - t0));
        EXPECT_TRUE(second.used);
        EXPECT_TRUE(second.activity);
        EXPECT_EQ(overlay.model.tool(), c.tool) << c.key;
        EXPECT_EQ(overlay.model.toolIsSticky(), c.sticky) << c.key;
    }
    // Only Ctrl alone routes the keys.
    EXPECT_FALSE(overlay.key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, t0).used);
    // Ctrl combined with Shift or Keypad does not route the keys.
    EXPECT_FALSE(overlay.key(Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, t0).used);
    // A click on a strip cell chooses its tool; a double click makes it sticky.
    overlay.model.press({10 + 4 + OverlayDrawing::toolCellWidth() * 2 + 50, 710}, none, 2);
    overlay.model.release({10 + 4 + OverlayDrawing::toolCellWidth() * 2 + 50, 710}, none);
    EXPECT_EQ(overlay.model.tool(), MarkTool::oval);
    EXPECT_TRUE(overlay.model.toolIsSticky());
    // A press on the strip only chooses a tool and adds no area.
    EXPECT_EQ(overlay.model.regions().size(), 1);
}

TEST(OverlayModel, ShapesFollowShiftAndThresholds)
{
    Overlay overlay;
    overlay.area({100, 100, 400, 400});
    overlay.model.chooseTool(MarkTool::box, true);
    // Saved so the test can show that the too-small box pushes no undo entry.
    const qsizetype depth = overlay.model.undoDepth();
    overlay.drag({{150, 150}, {155, 200}}); // 5 × 50 makes nothing and keeps nothing
    EXPECT_TRUE(overlay.model.regions()[0].marks.isEmpty());
    EXPECT_EQ(overlay.model.undoDepth(), depth);
    // Shift turns the 100 × 50 drag into a 100 × 100 square anchored at the press. Minus the area
    // origin, that is (50,50,100,100).
    overlay.drag({{150, 150}, {250, 200}}, Qt::ShiftModifier);
    EXPECT_EQ(overlay.model.regions()[0].marks[0].shape.rect(), QRectF(50, 50, 100, 100));
    overlay.model.chooseTool(MarkTool::cover, false);
    // For the cover tool, Shift leaves the 100 × 50 band as it is. Minus the area origin, it
    // becomes the cover (50,200,100,50).
    overlay.drag({{150, 300}, {250, 350}}, Qt::ShiftModifier);
    EXPECT_EQ(overlay.model.regions()[0].covers, (QList<QRectF>{{50, 200, 100, 50}}));
    EXPECT_EQ(overlay.log.back(), "cover on area 1");
    // A click inside a cover of the active area removes it.
    overlay.click({200, 320});
    EXPECT_TRUE(overlay.model.regions()[0].covers.isEmpty());
    EXPECT_EQ(overlay.log.back(), "cover removed from area 1");
}

TEST(OverlayModel, ArrowsAndShapePreviews)
{
    Overlay overlay;
    overlay.area({100, 100, 400, 400});
    // Adds point mark 1, so the arrow below becomes mark 2.
    overlay.click({150, 150}); // mark 1
    overlay.model.chooseTool(MarkTool::arrow, false);
    // The press and drag go to the model directly, so the preview can be checked while the button
    // is still down.
    overlay.model.press({200, 200}, none);
    overlay.model.drag({240, 200}, none);
    const std::optional<ShapePreview> preview = overlay.model.shapePreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->mark->number, 2); // the number it will get
    // The preview's badge and tip are in view points. After release, the stored mark is
    // area-local: (240,200) minus (100,100) gives (140,100).
    EXPECT_EQ(preview->mark->badge, QPointF(200, 200));
    EXPECT_EQ(preview->mark->tip, QPointF(240, 200));
    EXPECT_EQ(overlay.model.areaDragRect(), std::nullopt); // not a new area
    EXPECT_EQ(overlay.model.activeRegionID(), std::nullopt); // while the button is down
    // Passed through take so the release's log line is recorded.
    overlay.take(overlay.model.release({240, 200}, none));
    EXPECT_EQ(overlay.model.regions()[0].marks[1].tip, QPointF(140, 100));
    EXPECT_EQ(overlay.log.back(), "arrow 2 on area 1");
    // The arrow was chosen as non-sticky, so after one mark the tool falls back to point.
    EXPECT_EQ(overlay.model.tool(), MarkTool::point);
}

TEST(OverlayModel, MarkerLoopEndingNearItsStartIsKept)
{
    Overlay overlay;
    overlay.area({100, 100, 400, 400});
    overlay.model.chooseTool(MarkTool::marker, false);
    QList<QPointF> loop;
    // 37 points, 10° apart, on a circle of radius 40 centred at (250,250). The loop starts and
    // ends at (250,250).
    for (int step = 0; step <= 36; ++step) {
        const double a = step * M_PI / 18;
        loop.append({250 + 40 * std::sin(a), 250 - 40 * std::cos(a) + 40});
    }
    // This last point is about 2.2 from the loop's start.
    loop.append({251, 252}); // released 2 from where it started
    overlay.drag(loop);
    ASSERT_EQ(overlay.model.regions()[0].marks.size(), 1);
    const AreaMark line = overlay.model.regions()[0].marks[0];
    EXPECT_EQ(line.shape.kind(), AreaMark::Shape::Kind::line);
    // The drag sends many small steps. A line of more than 8 points shows that the path is kept
    // rather than reduced to its two ends.
    EXPECT_GT(line.shape.points().size(), 8);
    EXPECT_TRUE(overlay.log.back().startsWith("line 1 on area 1 ("));
}

TEST(OverlayModel, MovedAreaCarriesItsMarksStaysOnScreenAndDropsElements)
{
    Overlay overlay;
    // The area spans 100–400 by 100–300. The click at (150,150) then becomes mark 1 at local
    // (50,50).
    overlay.area({100, 100, 300, 200});
    overlay.click({150, 150});
    overlay.model.chooseTool(MarkTool::cover, false);
    overlay.drag({{200, 200}, {260, 260}});
    // A box on an element, found by the probe under the pointer.
    overlay.model.chooseTool(MarkTool::box, false);
    // An element rect of (300,110,80,40) lies under the pointer, which makes hoverRect available
    // for the box tool.
    overlay.model.setElementHover(ElementHover{0, {300, 110, 80, 40}, {"button", "Save", "", ""}});
    ASSERT_TRUE(overlay.model.hoverRect());
    // With an element hovered, the box takes the element's rect, not a dragged band. Minus the
    // area origin it becomes (200,10,80,40).
    overlay.click({320, 120});
    ASSERT_EQ(overlay.model.regions()[0].marks.size(), 2);
    EXPECT_EQ(overlay.log.back(), "box 2 on an element of area 1 (button)");
    EXPECT_EQ(overlay.model.regions()[0].marks[1].shape.rect(), QRectF(200, 10, 80, 40));
    EXPECT_TRUE(overlay.model.regions()[0].marks[1].element);

    const SelectedRegion before = overlay.model.regions()[0];
    const qsizetype depth = overlay.model.undoDepth();
    // Dragged far to the bottom right: it stops at the screen's edges.
    overlay.drag({{250, 180}, {1250, 980}});
    const SelectedRegion after = overlay.model.regions()[0];
    EXPECT_EQ(after.rect, QRectF(700, 600, 300, 200));
    // Covers and badges are area-local, so moving the area leaves them unchanged.
    EXPECT_EQ(after.covers, before.covers);
    EXPECT_EQ(after.marks[0].badge, before.marks[0].badge);
    EXPECT_FALSE(after.marks[1].element);
    // The whole drag adds exactly one undo entry.
    EXPECT_EQ(overlay.model.undoDepth(), depth + 1);
    EXPECT_EQ(overlay.log.back(), "area 1 moved");
    // Moved out and back it is still a move, not a click that places a mark.
    overlay.drag({{760, 760}, {700, 700}, {761, 761}});
    EXPECT_EQ(overlay.model.regions()[0].marks.size(), 2);
    EXPECT_EQ(overlay.log.back(), "area 1 moved");
    // The first undo reverts the second move and the second reverts the first. That restores the
    // old rect and the box's element flag.
    overlay.key(Qt::Key_Z, Qt::ControlModifier);
    overlay.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(overlay.model.regions()[0].rect, before.rect);
    EXPECT_TRUE(overlay.model.regions()[0].marks[1].element);
}

TEST(OverlayModel, ShiftDragInsideAnAreaDrawsANewArea)
{
    Overlay overlay;
    overlay.area({100, 100, 400, 400});
    // With Shift, a drag inside the active area draws a new area, which becomes active.
    overlay.drag({{150, 150}, {250, 250}}, Qt::ShiftModifier);
    ASSERT_EQ(overlay.model.regions().size(), 2);
    EXPECT_EQ(overlay.model.regions()[1].rect, QRectF(150, 150, 100, 100));
    EXPECT_EQ(overlay.model.active(), 1);
    // A band taken back to almost nothing keeps the active area as it was.
    overlay.drag({{600, 600}, {700, 700}, {601, 601}});
    EXPECT_EQ(overlay.model.regions().size(), 2);
    EXPECT_EQ(overlay.model.active(), 1);
}

TEST(OverlayModel, UndoKeepsFiftySnapshots)
{
    Overlay overlay;
    overlay.area({100, 100, 600, 600});
    // There are 18 badges per row, each 31 apart, so no click lands on an earlier badge and every
    // click adds a mark. That gives 59 marks on top of the area.
    for (int i = 0; i < 59; ++i)
        overlay.click({120.0 + 31 * (i % 18), 120.0 + 31 * (i / 18)}); // badges 31 apart
    int undone = 0;
    // undoLastMark is called directly until it reports that it did nothing.
    while (overlay.model.undoLastMark().used)
        ++undone;
    EXPECT_EQ(undone, 50);
    EXPECT_EQ(overlay.model.regions().size(), 1);
    // After 50 undos, 59 − 50 leaves 9 marks, and the area itself survives because its creation
    // lies beyond the kept snapshots.
    EXPECT_EQ(overlay.model.regions()[0].marks.size(), 9);
}

TEST(OverlayModel, UndoNeverDropsATypedNoteButKeepsLaterNotes)
{
    Overlay overlay;
    overlay.area({100, 100, 200, 200});
    // Sets the note of the active area, here area 0.
    overlay.model.noteEdited("first area");
    overlay.click({150, 150});
    overlay.area({400, 100, 200, 200});
    overlay.model.noteEdited("  fix this\n");
    // Undo would drop area 1, which holds a typed note, so it is refused.
    EXPECT_FALSE(overlay.key(Qt::Key_Z, Qt::ControlModifier).used);
    EXPECT_EQ(overlay.model.regions().size(), 2);
    // A note that is only whitespace counts as empty, so the next undo can drop area 1.
    overlay.model.noteEdited(" \n\t");
    ASSERT_TRUE(overlay.model.undoLastMark().used);
    EXPECT_EQ(overlay.model.regions().size(), 1);
    // The note typed after the mark survives the undo of the mark.
    overlay.model.choose(0);
    // This note is typed after the mark was placed. The undo below removes the mark but keeps the
    // note.
    overlay.model.noteEdited("first area, changed");
    const OverlayEffects undo = overlay.model.undoLastMark();
    overlay.take(undo);
    EXPECT_TRUE(overlay.model.regions()[0].marks.isEmpty());
    EXPECT_EQ(overlay.model.regions()[0].note, "first area, changed");
    EXPECT_EQ(overlay.model.active(), 0);
    EXPECT_EQ(undo.areaChosen, overlay.model.regions()[0].id);
    EXPECT_EQ(overlay.log.back(), "undo: 1 area(s) as before");
    // Undo is refused because the next step would remove area 0, which has a note.
    EXPECT_FALSE(overlay.model.undoLastMark().used); // would drop the area with its note
    // Once the note is cleared, undo drops the area and the note card goes with it. After that
    // there is nothing left to undo.
    overlay.model.noteEdited("");
    EXPECT_TRUE(overlay.model.undoLastMark().used);
    EXPECT_TRUE(overlay.model.regions().isEmpty());
    EXPECT_FALSE(overlay.model.noteCardShown());
    EXPECT_FALSE(overlay.model.undoLastMark().used);

    Overlay single(false);
    // In single-area mode there is nothing for undo to act on.
    EXPECT_FALSE(single.key(Qt::Key_Z, Qt::ControlModifier).used);
}

TEST(OverlayModel, KeysCommitCycleDeleteAndEscape)
{
    Overlay overlay;
    // Return is consumed even when there is no area, but it does not close the overlay.
    EXPECT_TRUE(overlay.key(Qt::Key_Return).used);
    EXPECT_TRUE(overlay.finishes.isEmpty()); // Return with no area does nothing
    overlay.area({0, 0, 100, 100});
    overlay.area({200, 0, 100, 100});
    overlay.area({400, 0, 100, 100});

    // Tab: the next area, the first after the last.
    overlay.key(Qt::Key_Tab);
    EXPECT_EQ(overlay.model.active(), 0);
    overlay.key(Qt::Key_Tab);
    EXPECT_EQ(overlay.model.active(), 1);

    // Backspace alone goes on; Ctrl+Backspace deletes the active area and
    // activates the one that took its place.
    EXPECT_FALSE(overlay.key(Qt::Key_Backspace).used);
    EXPECT_EQ(overlay.model.regions().size(), 3);
    const QUuid third = overlay.model.regions()[2].id;
    // Deleting active area 1 moves the third area to index 1, and that area becomes active.
    overlay.key(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_EQ(overlay.model.regions().size(), 2);
    EXPECT_EQ(overlay.model.regions()[1].id, third);
    EXPECT_EQ(overlay.model.active(), 1);
    // Deleting the last area in the list makes the one before it, index 0, active.
    overlay.key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(overlay.model.active(), 0);
    // Deleting the only area leaves no area, no active area and no note card.
    overlay.key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(overlay.model.regions().isEmpty());
    EXPECT_EQ(overlay.model.active(), std::nullopt);
    EXPECT_FALSE(overlay.model.noteCardShown());

    overlay.area({0, 0, 100, 100});
    // A right press while areas exist does not close the overlay.
    EXPECT_FALSE(overlay.model.rightPress().finish); // areas exist: no close
    overlay.key(Qt::Key_Enter);
    ASSERT_EQ(overlay.finishes.size(), 1);
    EXPECT_EQ(overlay.finishes[0].reason, Reason::committed);
    EXPECT_EQ(overlay.finishes[0].areas.size(), 1);
    // Escape closes the overlay and carries no areas, even though one exists.
    const OverlayEffects escape = overlay.key(Qt::Key_Escape);
    EXPECT_EQ(escape.finish->reason, Reason::escape);
    EXPECT_TRUE(escape.finish->areas.isEmpty());
    EXPECT_TRUE(escape.activity);

    Overlay empty;
    // With no area, a right press closes the overlay with the rightClick reason.
    const OverlayEffects right = empty.model.rightPress();
    EXPECT_EQ(right.finish->reason, Reason::rightClick);
    EXPECT_TRUE(right.finish->areas.isEmpty());
}

TEST(OverlayModel, EveryCloseThatKeepsAreasCarriesTextTokens)
{
    // Words of the frozen screen, in pixels (the overlay's scale is 2).
    const QList<TextTokens::FrameWord> words{{"Invoice", {220, 220, 60, 20}, 0}, {"total", {300, 220, 50, 20}, 0},
                                             {"outside", {1800, 1400, 60, 20}, 1}};
    // At scale 2, the view area (100,100,200,200) covers the pixel rect (200,200,400,400). That
    // rect holds the first two words, while outside lies far beyond it.
    const qint64 expected = TextTokens::underPicture(words, {200, 200, 400, 400}, TextTokens::rates(Agent::claudeCode));
    ASSERT_GT(expected, 0);

    Overlay overlay;
    overlay.area({100, 100, 200, 200});
    // The frame words have not arrived yet, so this close carries 0 text tokens.
    overlay.key(Qt::Key_Return); // before the words arrived
    overlay.model.setFrameWords(words);
    overlay.key(Qt::Key_Return);
    EXPECT_EQ(overlay.model.regionsForCommit()[0].textTokens, expected);
    // The counts are filled only in the copies made for commit. The model's own areas keep 0.
    EXPECT_EQ(overlay.model.regions()[0].textTokens, 0); // the model's own areas stay
    ASSERT_EQ(overlay.finishes.size(), 2);
    EXPECT_EQ(overlay.finishes[0].areas[0].textTokens, 0);
    EXPECT_EQ(overlay.finishes[1].areas[0].textTokens, expected);

    Overlay single(false, OverlayOptions{false, true});
    single.model.setFrameWords(words);
    // In single mode, the drag closes the overlay at once, and the finish carries the count.
    single.area({100, 100, 200, 200});
    EXPECT_EQ(single.finishes.at(0).areas[0].textTokens, expected);

    Overlay review(true, OverlayOptions{true, false});
    review.model.setFrameWords(words);
    review.area({100, 100, 200, 200});
    // With the second option flag false, the areas for commit carry no text tokens.
    EXPECT_EQ(review.model.regionsForCommit()[0].textTokens, 0);
}

TEST(OverlayModel, SpokenChunksJoinTheNoteInOrder)
{
    Overlay overlay;
    overlay.area({0, 0, 100, 100});
    const QUuid id = overlay.model.regions()[0].id;
    const struct {
        QString base;
        QString joined;
    } joins[] = {{"", "make it blue"}, {"Header", "Header make it blue"}, {"Header ", "Header make it blue"}};
    for (const auto& c : joins) {
        Overlay one;
        one.area({0, 0, 100, 100});
        one.model.noteEdited(c.base);
        one.model.applyDictation("  make it blue\n", 1, one.model.regions()[0].id);
        EXPECT_EQ(one.model.regions()[0].note, c.joined);
    }

    overlay.model.noteEdited("Base");
    // Chunk 2 arrives first and is appended. pendingLength is then 6, the length of "second".
    overlay.model.applyDictation("second", 2, id);
    EXPECT_EQ(overlay.model.regions()[0].note, "Base second");
    EXPECT_EQ(overlay.model.pendingLength(), 6);
    // Chunk 1 arrives later and is still placed before chunk 2.
    overlay.model.applyDictation("first", 1, id);
    EXPECT_EQ(overlay.model.regions()[0].note, "Base first second");
    EXPECT_EQ(overlay.model.pendingLength(), 0); // an older chunk was revised
    // A chunk that is only whitespace adds nothing.
    overlay.model.applyDictation(" \n", 3, id);
    EXPECT_EQ(overlay.model.regions()[0].note, "Base first second");
    // A chunk for an unknown area id, or for no id, is ignored.
    overlay.model.applyDictation("lost", 4, QUuid::createUuid());
    overlay.model.applyDictation("lost", 4, std::nullopt);
    EXPECT_EQ(overlay.model.regions()[0].note, "Base first second");

    // Typing over spoken text restarts that area's dictation from the typed note.
    const OverlayEffects typed = overlay.model.noteEdited("Typed");
    // A typed edit over spoken text reports the area as userEdit and clears the pending spoken
    // text.
    EXPECT_EQ(typed.userEdit, id);
    EXPECT_EQ(overlay.model.pendingLength(), 0);
    // After the typed edit, chunk number 1 is accepted again and appended to the typed note.
    overlay.model.applyDictation("again", 1, id);
    EXPECT_EQ(overlay.model.regions()[0].note, "Typed again");
    EXPECT_EQ(overlay.model.noteEdited("Typed again.").userEdit, id);
    // Right after spoken text, a typed change reports userEdit. A further typed change with no
    // dictation in between reports none.
    EXPECT_FALSE(overlay.model.noteEdited("Typed again!").userEdit);
}

TEST(OverlayModel, DragStepsRepaintOnlyAroundTheBand)
{
    Overlay overlay;
    overlay.model.press({100, 100}, none);
    // The first drag step dirties the whole screen, because handles and the hover highlight
    // disappear.
    EXPECT_EQ(overlay.model.drag({110, 110}, none).dirty, screen); // handles and hover go
    // Later steps dirty only a region around the band, which holds the band but stays under 50 ×
    // 50 in area.
    const QRectF dirty = overlay.model.drag({112, 113}, none).dirty;
    EXPECT_TRUE(dirty.contains(QRectF(100, 100, 12, 13)));
    EXPECT_LT(dirty.width() * dirty.height(), 50 * 50);
    EXPECT_EQ(overlay.model.areaDragRect(), QRectF(100, 100, 12, 13));
    // A drag step to the same point still counts as activity.
    EXPECT_TRUE(overlay.model.drag({112, 113}, none).activity);
    // A pointer move with no button down is not activity.
    EXPECT_FALSE(overlay.model.pointerMoved({5, 5}, none).activity);
}

TEST(OverlayModel, EffectsWriteTheirLinesToTheLog)
{
    test::LogCapture capture;
    Overlay overlay;
    overlay.area({100, 100, 300, 300});
    // writeLog sends each log line through logging. The captured entry carries the INFO level and
    // the capture prefix.
    overlay.click({150, 150}).writeLog();
    EXPECT_TRUE(capture.entries().contains("INFO capture: mark 1 on area 1"));
}

} // namespace
} // namespace tolvan
