#include "overlay/OverlayEditing.h"
#include "overlay/OverlayModel.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using Grip = EditGrip;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;

AreaMark boxMark(int number, const QRectF& rect)
{
    return AreaMark(number, AreaMark::Shape::box(rect));
}

AreaMark pointMark(int number, QPointF badge, std::optional<QPointF> tip = std::nullopt)
{
    AreaMark mark(number, AreaMark::Shape::point());
    mark.badge = badge;
    mark.tip = tip;
    return mark;
}

SelectedRegion area(const QRectF& rect, const QList<AreaMark>& marks = {}, const QList<QRectF>& covers = {})
{
    SelectedRegion region;
    region.rect = rect;
    region.marks = marks;
    region.covers = covers;
    return region;
}

struct Hit {
    EditTarget target;
    Grip grip;
};

std::optional<Hit> hitAt(const QList<SelectedRegion>& regions, QPointF p, const QList<QRectF>& chips = {})
{
    const std::optional<OverlayEdit> edit = OverlayEditing::editHit(regions, chips, p);
    if (!edit)
        return std::nullopt;
    return Hit{edit->target, edit->grip};
}

TEST(OverlayEditing, EditHitFindsHandlesOutlinesTipsCoversAndEdges)
{
    // One big area holding a box, an oval, a line, an arrow and a cover.
    const QList<SelectedRegion> regions{area(
        {0, 0, 800, 600},
        {boxMark(1, {100, 100, 100, 60}), AreaMark(2, AreaMark::Shape::oval({400, 100, 100, 50})),
         AreaMark(3, AreaMark::Shape::line({{100, 300}, {200, 400}})), pointMark(4, {600, 400}, QPointF(700, 500))},
        {{400, 300, 100, 100}})};
    const struct {
        QPointF point;
        std::optional<EditTarget> target;
        Grip grip;
    } cases[] = {
        {{105, 105}, EditTarget::mark(0), Grip::at(0)},  // 7 from the corner handle
        {{108, 96}, EditTarget::mark(0), Grip::move()},  // 9 from the corner, 4 from the outline
        {{150, 130}, std::nullopt, {}},                  // the box's middle is no outline
        {{485.36, 142.68}, EditTarget::mark(1), Grip::move()}, // on the ellipse at 45°
        {{450, 125}, std::nullopt, {}},                  // the oval's centre
        {{150, 354}, EditTarget::mark(2), Grip::move()}, // 2.8 from the line
        {{706, 506}, EditTarget::mark(3), Grip::tip()},  // 8.5 from the tip
        {{650, 450}, std::nullopt, {}},                  // along the arrow, no body
        {{405, 302}, EditTarget::cover(0), Grip::at(0)},
        {{450, 350}, EditTarget::cover(0), Grip::move()},
        {{797, 300}, EditTarget::area(), Grip::at(3)},   // the area's right edge
        {{795, 4}, EditTarget::area(), Grip::at(2)},     // its corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        const std::optional<Hit> hit = hitAt(regions, c.point);
        ASSERT_EQ(hit.has_value(), c.target.has_value());
        if (hit) {
            EXPECT_EQ(hit->target, *c.target);
            EXPECT_EQ(hit->grip, c.grip);
        }
    }
}

TEST(OverlayEditing, AreaGripsChipsAndTheNewestThingFirst)
{
    // A corner wins within 10 even where an edge is nearer; a 10 high area
    // gives its top edge to a point midway.
    EXPECT_EQ(hitAt({area({50, 50, 300, 300})}, {57, 54})->grip, Grip::at(0));
    EXPECT_EQ(hitAt({area({100, 300, 200, 10})}, {200, 305})->grip, Grip::at(1));
    // A chip over the edge chooses the area instead of resizing it.
    EXPECT_FALSE(hitAt({area({100, 100, 200, 200})}, {150, 100}, {QRectF(100, 64, 120, 40)}));
    // A later area's mark wins over an earlier area's cover under it.
    const QList<SelectedRegion> regions{area({0, 0, 400, 400}, {}, {{100, 100, 100, 100}}),
                                        area({120, 120, 200, 200}, {boxMark(1, {10, 10, 50, 50})})};
    const std::optional<OverlayEdit> edit = OverlayEditing::editHit(regions, {}, {130, 130});
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->region, 1);
    EXPECT_EQ(edit->target, EditTarget::mark(0));
    EXPECT_EQ(edit->regionID, regions[1].id);
}

// Applies one step of the edit the press at `from` takes, with the pointer at `to`.
bool step(QList<SelectedRegion>& regions, QPointF from, QPointF to, bool square = false)
{
    const std::optional<OverlayEdit> edit = OverlayEditing::editHit(regions, {}, from);
    if (!edit)
        return false;
    return edit->target.kind == EditTarget::Kind::area ? OverlayEditing::resizeArea(regions, *edit, to, {0, 0, 1000, 800})
                                                       : OverlayEditing::applyEdit(regions, *edit, from, to, square);
}

TEST(OverlayEditing, BoxHandlesFlipRefuseSliversAndSquareOnlyAtCorners)
{
    struct Case {
        QPointF from, to;
        bool square;
        std::optional<QRectF> rect; // none: refused
    } cases[] = {
        {{200, 130}, {60, 130}, false, QRectF(60, 100, 40, 60)},   // right handle past the left edge
        {{200, 130}, {103, 130}, false, std::nullopt},             // 3 wide
        {{200, 160}, {250, 180}, true, QRectF(100, 100, 150, 150)}, // Shift on a corner
        {{200, 130}, {250, 180}, true, QRectF(100, 100, 150, 60)},  // Shift on an edge
        {{200, 160}, {900, 900}, false, QRectF(100, 100, 300, 300)}, // kept inside the area
    };
    for (const Case& c : cases) {
        QList<SelectedRegion> regions{area({0, 0, 400, 400}, {boxMark(1, {100, 100, 100, 60})})};
        const bool changed = step(regions, c.from, c.to, c.square);
        EXPECT_EQ(changed, c.rect.has_value());
        EXPECT_EQ(regions[0].marks[0].shape.rect(), c.rect.value_or(QRectF(100, 100, 100, 60)));
    }
}

TEST(OverlayEditing, BadgesFollowOnlyFromTheirDefaultAndElementsOnlySmallResizes)
{
    AreaMark placed = boxMark(1, {100, 100, 100, 60});
    placed.element = ElementInfo{"button", "Save", "", ""};
    AreaMark moved = placed;
    moved.badge = {180, 150};
    QList<SelectedRegion> regions{area({0, 0, 400, 400}, {placed})};
    // A small resize by the top-left corner: the badge at the corner follows,
    // both centres stay inside each other, the element stays.
    step(regions, {100, 100}, {110, 104});
    EXPECT_EQ(regions[0].marks[0].badge, QPointF(110, 104));
    EXPECT_TRUE(regions[0].marks[0].element);
    // A large one loses the element.
    step(regions, {110, 104}, {190, 150});
    EXPECT_FALSE(regions[0].marks[0].element);

    regions = {area({0, 0, 400, 400}, {moved})};
    step(regions, {100, 100}, {120, 120});
    EXPECT_EQ(regions[0].marks[0].badge, QPointF(180, 150));
    // Moving by the outline carries the badge and drops the element.
    regions = {area({0, 0, 400, 400}, {placed})};
    step(regions, {130, 96}, {150, 116});
    EXPECT_EQ(regions[0].marks[0].shape.rect(), QRectF(120, 120, 100, 60));
    EXPECT_EQ(regions[0].marks[0].badge, QPointF(120, 120));
    EXPECT_FALSE(regions[0].marks[0].element);
}

TEST(OverlayEditing, TipsCoversLinesAndWholePointMarks)
{
    // A tip brought within 36 of its badge goes: the arrow is a point mark.
    QList<SelectedRegion> regions{area({0, 0, 400, 400}, {pointMark(1, {50, 50}, QPointF(200, 200))})};
    step(regions, {200, 200}, {70, 70});
    EXPECT_FALSE(regions[0].marks[0].tip);
    // A cover moved far stays inside its area.
    regions = {area({0, 0, 400, 400}, {}, {{100, 100, 50, 50}})};
    step(regions, {120, 120}, {900, 20});
    EXPECT_EQ(regions[0].covers[0], QRectF(350, 0, 50, 50));
    // A line resized maps its points into the new rect.
    regions = {area({0, 0, 400, 400}, {AreaMark(1, AreaMark::Shape::line({{100, 100}, {200, 200}}))})};
    step(regions, {200, 200}, {300, 150});
    EXPECT_EQ(regions[0].marks[0].shape.points(), (QList<QPointF>{{100, 100}, {300, 150}}));

    // Alt on a badge moves the whole point mark, kept 13 inside.
    OverlayEdit whole;
    regions = {area({0, 0, 400, 400}, {pointMark(1, {50, 50}, QPointF(100, 150))})};
    whole.regionID = regions[0].id;
    whole.target = EditTarget::mark(0);
    whole.grip = Grip::move();
    whole.viaBadge = true;
    whole.mark = regions[0].marks[0];
    EXPECT_TRUE(OverlayEditing::applyEdit(regions, whole, {50, 50}, {0, 500}, false));
    EXPECT_EQ(regions[0].marks[0].badge, QPointF(13, 287));
    EXPECT_EQ(regions[0].marks[0].tip, QPointF(63, 387));
}

TEST(OverlayEditing, AWholeMarkInATinyAreaStaysInsteadOfLeavingIt)
{
    // In a 20 wide area no shift keeps both points 13 inside: the lower
    // bound passes the upper one. That axis stays; the mark is not thrown out.
    QList<SelectedRegion> regions{area({0, 0, 20, 200}, {pointMark(1, {2, 100}, QPointF(18, 60))})};
    OverlayEdit whole;
    whole.regionID = regions[0].id;
    whole.target = EditTarget::mark(0);
    whole.grip = Grip::move();
    whole.mark = regions[0].marks[0];
    OverlayEditing::applyEdit(regions, whole, {2, 100}, {-40, 120}, false);
    EXPECT_EQ(regions[0].marks[0].badge, QPointF(2, 120));
    EXPECT_EQ(regions[0].marks[0].tip, QPointF(18, 80));
}

TEST(OverlayEditing, AStepWhoseAreaOrTargetIsGoneDoesNothing)
{
    const SelectedRegion first = area({0, 0, 400, 400}, {boxMark(1, {100, 100, 100, 60})}, {{300, 300, 50, 50}});
    const SelectedRegion second = area({500, 0, 400, 400}, {boxMark(1, {100, 100, 100, 60})});
    QList<SelectedRegion> regions{first, second};
    const std::optional<OverlayEdit> edit = OverlayEditing::editHit(regions, {}, {200, 130});
    ASSERT_TRUE(edit);
    // The area went (undo, delete) and another took its index: no step
    // reaches the other area's box.
    regions = {second};
    EXPECT_FALSE(OverlayEditing::applyEdit(regions, *edit, {200, 130}, {300, 130}, false));
    EXPECT_EQ(regions[0].marks[0].shape.rect(), QRectF(100, 100, 100, 60));
    // Same area, but its mark at that index is another one now.
    regions = {first};
    regions[0].marks[0] = boxMark(7, {10, 10, 50, 50});
    EXPECT_FALSE(OverlayEditing::applyEdit(regions, *edit, {200, 130}, {300, 130}, false));
    // A cover edit whose cover list changed.
    regions = {first};
    const std::optional<OverlayEdit> cover = OverlayEditing::editHit(regions, {}, {320, 320});
    ASSERT_TRUE(cover);
    regions[0].covers.prepend({0, 0, 10, 10});
    EXPECT_FALSE(OverlayEditing::applyEdit(regions, *cover, {320, 320}, {330, 330}, false));
}

TEST(OverlayEditing, AreaResizeKeepsWhatItHoldsInPlaceAndAtLeast24)
{
    const SelectedRegion held =
        area({100, 100, 300, 300}, {pointMark(1, {20, 20}), boxMark(2, {150, 150, 50, 50})}, {{250, 20, 30, 30}});
    QList<SelectedRegion> regions{held};
    // The top-left corner dragged far in stops at the badge's 26 × 26 and
    // the box; everything keeps its place on the screen.
    EXPECT_TRUE(step(regions, {100, 100}, {390, 390}));
    EXPECT_EQ(regions[0].rect, QRectF(107, 107, 293, 293));
    EXPECT_EQ(regions[0].marks[0].badge + regions[0].rect.topLeft(), QPointF(120, 120));
    EXPECT_EQ(regions[0].marks[1].shape.rect()->translated(regions[0].rect.topLeft()), QRectF(250, 250, 50, 50));
    EXPECT_EQ(regions[0].covers[0].translated(regions[0].rect.topLeft()), QRectF(350, 120, 30, 30));
    // An empty area goes down to 24 × 24 and no further.
    regions = {area({100, 100, 300, 300})};
    EXPECT_TRUE(step(regions, {400, 400}, {124, 124}));
    EXPECT_EQ(regions[0].rect, QRectF(100, 100, 24, 24));
    EXPECT_FALSE(step(regions, {124, 124}, {120, 120}));
    EXPECT_EQ(regions[0].rect, QRectF(100, 100, 24, 24));
}

// ---- The model: presses that edit, their logs, hover and the element chain.

struct Driver {
    OverlayModel model{QRectF(0, 0, 1000, 800), 1, ImageBudget{}, true};
    QStringList log;

    OverlayEffects take(const OverlayEffects& effects)
    {
        log << effects.logLines;
        return effects;
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = none)
    {
        take(model.press(from, modifiers));
        take(model.drag((from + to) / 2, modifiers));
        take(model.drag(to, modifiers));
        take(model.release(to, modifiers));
    }
    void click(QPointF p, Qt::KeyboardModifiers modifiers = none)
    {
        take(model.press(p, modifiers));
        take(model.release(p, modifiers));
    }
};

TEST(OverlayEditingModel, EditsLogWhatTheyDidAndClicksRemoveOrActivate)
{
    Driver d;
    d.drag({100, 100}, {400, 400}); // area 1
    d.drag({500, 100}, {800, 400}); // area 2, active
    d.model.chooseTool(MarkTool::cover, false);
    d.drag({550, 150}, {650, 250});
    d.model.chooseTool(MarkTool::box, false);
    d.drag({150, 150}, {250, 250}); // a box in area 1, which becomes active
    d.click({600, 300});            // area 2 active again

    const struct {
        QPointF from, to;
        QString line;
    } drags[] = {
        {{650, 200}, {700, 200}, "cover resized in area 2"},
        {{600, 200}, {610, 210}, "cover moved in area 2"},
        {{250, 200}, {300, 200}, "mark resized in area 1"},
        {{800, 300}, {850, 300}, "area resized in area 2"},
    };
    for (const auto& c : drags) {
        d.drag(c.from, c.to);
        EXPECT_EQ(d.log.back(), c.line);
    }
    EXPECT_EQ(d.model.regions()[1].rect, QRectF(500, 100, 350, 300));

    // A click on area 1's box outline while area 2 is active activates it.
    d.click({150, 200});
    EXPECT_EQ(d.log.back(), "click → area 1 active");
    EXPECT_EQ(d.model.active(), 0);
    // Alt-click on the badge of the active area's mark removes it.
    d.click({150, 150}, Qt::AltModifier);
    EXPECT_EQ(d.log.back(), "mark removed from area 1");
    EXPECT_TRUE(d.model.regions()[0].marks.isEmpty());
    // A click inside a cover of the active area removes it.
    d.click({600, 300});
    d.click({620, 200});
    EXPECT_EQ(d.log.back(), "cover removed from area 2");
    EXPECT_TRUE(d.model.regions()[1].covers.isEmpty());
}

TEST(OverlayEditingModel, UndoAndDeleteWaitForTheReleaseOfAnEdit)
{
    Driver d;
    d.drag({100, 100}, {400, 400});
    d.drag({500, 100}, {800, 400});
    d.model.chooseTool(MarkTool::box, false);
    d.drag({550, 150}, {650, 250});
    // The box's right handle is pressed and dragged; Ctrl+Z and
    // Ctrl+Backspace meanwhile change nothing, so the step edits that box.
    d.take(d.model.press({650, 200}, none));
    d.take(d.model.drag({700, 200}, none));
    EXPECT_FALSE(d.model.undoLastMark().used);
    d.take(d.model.key(Qt::Key_Backspace, Qt::ControlModifier, {}));
    d.take(d.model.drag({720, 200}, none));
    d.take(d.model.release({720, 200}, none));
    ASSERT_EQ(d.model.regions().size(), 2);
    EXPECT_EQ(d.model.regions()[1].marks[0].shape.rect(), QRectF(50, 50, 170, 100));
    // One undo takes the whole edit back.
    d.model.undoLastMark();
    EXPECT_EQ(d.model.regions()[1].marks[0].shape.rect(), QRectF(50, 50, 100, 100));
}

TEST(OverlayEditingModel, HoverHighlightsAndShapesThePointerButNotOverControls)
{
    Driver d;
    d.drag({100, 100}, {400, 400});
    d.model.chooseTool(MarkTool::box, false);
    d.drag({150, 150}, {250, 250});
    OverlayEffects e = d.model.pointerMoved({250, 200}, none);
    EXPECT_EQ(e.cursor, Qt::SizeHorCursor);
    EXPECT_EQ(d.model.highlightedEdit(), (std::pair{0, EditTarget::mark(0)}));
    // Near the box but not on its outline: highlighted, crosshair.
    e = d.model.pointerMoved({240, 200}, none);
    EXPECT_EQ(e.cursor, Qt::CrossCursor);
    EXPECT_EQ(d.model.highlightedEdit(), (std::pair{0, EditTarget::mark(0)}));
    // A note card over the box: nothing is edited through it.
    d.model.setControls({QRectF(240, 190, 100, 40)});
    e = d.model.pointerMoved({250, 200}, none);
    EXPECT_FALSE(d.model.highlightedEdit());
    // A pointer that is not a number leaves.
    e = d.model.pointerMoved({std::nan(""), 3}, none);
    EXPECT_FALSE(d.model.lastPointer());
}

TEST(OverlayEditingModel, WindowTakenByItsEdgeIsAdjustedInOneGesture)
{
    OverlayModel model(QRectF(0, 0, 1000, 800), 1, ImageBudget{}, false);
    model.setWindows({WindowSnap::Window{QRectF(100, 100, 400, 300), "Editor", 0}});
    model.pointerMoved({300, 200}, none);
    ASSERT_EQ(model.hoverWindow(), QRectF(100, 100, 400, 300));
    EXPECT_EQ(model.pointerMoved({498, 200}, none).cursor, Qt::SizeHorCursor);
    OverlayEffects e = model.press({498, 200}, none);
    EXPECT_EQ(e.logLines, QStringList{"click → window by its edge"});
    model.drag({550, 200}, none);
    e = model.release({600, 200}, none);
    ASSERT_TRUE(e.finish);
    EXPECT_EQ(e.finish->reason, SelectionOverlay::CloseReason::selected);
    EXPECT_EQ(e.finish->areas.front().rect, QRectF(100, 100, 500, 300));
}

TEST(OverlayEditingModel, TheWheelStepsThroughTheChainOneMemberPerEvent)
{
    Driver d;
    d.model.setSmartBox(true);
    d.drag({100, 100}, {600, 600});
    d.model.chooseTool(MarkTool::box, false);
    EXPECT_EQ(d.model.pointerMoved({300, 300}, none).probe, QPointF(300, 300));
    ElementChain chain;
    chain.elements = {{{280, 280, 40, 20}, {"button", "OK", "", ""}},
                      {{200, 200, 200, 200}, {"group", "", "", ""}},
                      {{150, 150, 400, 400}, {"window", "", "", ""}}};
    d.model.probeFinished(chain, {300, 300});
    EXPECT_EQ(d.model.hoverRect()->first, QRectF(280, 280, 40, 20));
    // Trackpad pixels add up to 14 before one step; one notch is one step.
    EXPECT_TRUE(d.model.scroll(10, true).dirty.isEmpty());
    EXPECT_FALSE(d.model.scroll(10, true).dirty.isEmpty());
    EXPECT_EQ(d.model.hoverRect()->first, QRectF(200, 200, 200, 200));
    d.model.scroll(5, false);
    d.model.scroll(1, false);
    EXPECT_EQ(d.model.hoverChain()->second, 2);
    // The same element found again keeps the chosen member.
    d.model.probeFinished(chain, {301, 301});
    EXPECT_EQ(d.model.hoverChain()->second, 2);
    d.model.scroll(-1, false);
    EXPECT_EQ(d.model.hoverChain()->second, 1);
    // Another tool: the wheel goes on, no element shows.
    d.model.chooseTool(MarkTool::oval, false);
    EXPECT_FALSE(d.model.scroll(1, false).used);
    EXPECT_FALSE(d.model.hoverRect());
}

} // namespace
} // namespace tolvan
