/*
 * Tests the pure hit-testing helpers that map a point in view coordinates to one of several
 * targets: an area, a mark badge, a tool-strip cell, a resize grip, a label chip, or a window for
 * snapping. Each test builds plain values, with areas made by the local helper, and compares the
 * returned index or optional against expected answers. The expected answers include ties, exact
 * distance limits and shared edges.
 */
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayHits.h"
#include "capture/WindowSnap.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

// Builds an area whose point marks sit at the given badges, which are area-local. Each mark takes
// its number from AreaMark::nextNumber over the marks already appended, so a badge's number
// depends on the badges listed before it.
SelectedRegion area(const QRectF& rect, const QList<QPointF>& badges = {})
{
    SelectedRegion region;
    region.rect = rect;
    for (const QPointF& badge : badges) {
        // nextNumber is asked before the append, so it sees only the earlier badges of this area.
        AreaMark mark(AreaMark::nextNumber(region.marks), AreaMark::Shape::point());
        mark.badge = badge;
        region.marks.append(mark);
    }
    return region;
}

TEST(OverlayHits, SmallestRegionPrefersTheSmallerThenTheEarlier)
{
    // (120,120) lies in both areas, and the 50 × 50 one (index 1) is smaller than 400 × 400, so it
    // wins. (10,10) lies only in area 0. (500,10) lies in neither.
    const QList<SelectedRegion> nested{area({0, 0, 400, 400}), area({100, 100, 50, 50})};
    EXPECT_EQ(OverlayHits::smallestRegion(nested, {120, 120}), 1);
    EXPECT_EQ(OverlayHits::smallestRegion(nested, {10, 10}), 0);
    EXPECT_EQ(OverlayHits::smallestRegion(nested, {500, 10}), std::nullopt);
    const QList<SelectedRegion> equal{area({0, 0, 100, 100}), area({50, 50, 100, 100})};
    // Both areas are 100 × 100 and both hold (75,75), so the tie goes to the earlier index, 0.
    EXPECT_EQ(OverlayHits::smallestRegion(equal, {75, 75}), 0);
    // Touching areas share no point: the right edge lies outside.
    const QList<SelectedRegion> touching{area({0, 0, 100, 100}), area({100, 0, 100, 100})};
    EXPECT_EQ(OverlayHits::smallestRegion(touching, {100, 50}), 1);
}

TEST(OverlayHits, MarkHitFindsTheNewestBadgeWithin15)
{
    // Area 1's badge and area 0's badge lie at the same screen point.
    const QList<SelectedRegion> regions{area({0, 0, 200, 200}, {{50, 50}, {52, 50}}),
                                        area({40, 40, 100, 100}, {{10, 10}})};
    // MarkRef is {area index, mark index}. Area 1's badge (10,10) plus its origin (40,40) is
    // (50,50), the same point as area 0's mark 0. The later area wins.
    EXPECT_EQ(OverlayHits::markHit(regions, {50, 50}), (OverlayHits::MarkRef{1, 0}));
    // With area 0 alone, both badges lie within 15 of (50,50), at 0 and 2 away. Mark 1, the newer
    // one, wins even though mark 0 is nearer.
    EXPECT_EQ(OverlayHits::markHit({regions[0]}, {50, 50}), (OverlayHits::MarkRef{0, 1}));
    // (52,65) is exactly 15 below badge (52,50), so the limit is inclusive. Badge (50,50) is about
    // 15.13 away, so only mark 1 qualifies.
    EXPECT_EQ(OverlayHits::markHit({regions[0]}, {52, 65}), (OverlayHits::MarkRef{0, 1}));
    EXPECT_EQ(OverlayHits::markHit({regions[0]}, {52, 65.1}), std::nullopt);
}

TEST(OverlayHits, ToolHitMapsStripCells)
{
    // The cell width is read from the drawing code, so the cases follow the real strip layout.
    const double cell = OverlayDrawing::toolCellWidth();
    const QRectF strip(100, 500, OverlayDrawing::toolStripWidth(), 30);
    // Cells start 4 points into the strip, and cell i spans 104 + i·cell up to 104 + (i+1)·cell.
    // Cell 0 is point, 1 is box, 3 is cover and 5 is marker.
    const struct {
        double x;
        std::optional<MarkTool> tool;
    } cases[] = {
        {100, std::nullopt}, // the 4-point lead-in
        {104, MarkTool::point},
        {104 + cell - 0.1, MarkTool::point},
        {104 + cell, MarkTool::box},
        {104 + cell * 3 + 1, MarkTool::cover},
        {104 + cell * 5 + cell - 1, MarkTool::marker},
        {104 + cell * 6 + 3.9, std::nullopt}, // beyond the sixth cell, still in the strip
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverlayHits::toolHit(strip, {c.x, 510}), c.tool) << c.x;
    // y = 540 lies below the strip, which spans 500 to 530.
    EXPECT_EQ(OverlayHits::toolHit(strip, {150, 540}), std::nullopt);
    // With no strip there is nothing to hit.
    EXPECT_EQ(OverlayHits::toolHit(std::nullopt, {150, 510}), std::nullopt);
}

TEST(OverlayHits, HandlesGoClockwiseFromTopLeft)
{
    // For rect (10,20,100,50), the handles are the corners and edge midpoints in clockwise order.
    // Index 1 is the top middle (60,20) and index 3 is the right middle (110,45).
    const auto points = OverlayHits::handles({10, 20, 100, 50});
    const QPointF expected[] = {{10, 20}, {60, 20}, {110, 20}, {110, 45}, {110, 70}, {60, 70}, {10, 70}, {10, 45}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(points[size_t(i)], expected[i]) << i;
}

TEST(OverlayHits, AreaGripTakesCornersWithin10AndEdgesWithin6)
{
    // The rect spans 100–300 by 100–200. Grip indices follow the handle order: 0 top-left, 1 top,
    // 3 right, 4 bottom-right, 5 bottom, 7 left.
    const QRectF rect(100, 100, 200, 100);
    const struct {
        QPointF point;
        std::optional<int> grip;
    } cases[] = {
        {{106, 107}, 0},   // 9.2 from the corner, 6 from the left edge: the corner wins
        {{305, 195}, 4},
        {{200, 95}, 1},    // 5 above the top edge
        {{200, 93.9}, std::nullopt},
        {{306, 150}, 3},
        {{200, 204}, 5},
        {{96, 150}, 7},
        {{200, 150}, std::nullopt},
        {{400, 95}, std::nullopt}, // beside the top edge's span
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverlayHits::areaGrip(rect, c.point), c.grip) << c.point.x() << "," << c.point.y();
    // In an area 10 high the middle is as near to the top as to the bottom:
    // the top wins the tie.
    EXPECT_EQ(OverlayHits::areaGrip(QRectF(0, 0, 200, 10), {100, 5}), 1);
}

TEST(OverlayHits, LabelHitUsesTheChipGrownBy2)
{
    // Chip 1 is an empty rect. Chips 0 (x 10–60) and 2 (x 40–90) both hold (45,15), and the later
    // one, 2, wins.
    const QList<QRectF> chips{{10, 10, 50, 20}, {}, {40, 10, 50, 20}};
    EXPECT_EQ(OverlayHits::labelHit(chips, {45, 15}), 2);
    // (9,9) lies 1 outside chip 0 but inside it once grown by 2. (5,5) is 5 outside.
    EXPECT_EQ(OverlayHits::labelHit(chips, {9, 9}), 0);
    EXPECT_EQ(OverlayHits::labelHit(chips, {5, 5}), std::nullopt);
}

TEST(WindowSnap, FrontmostWindowHoldingThePointWins)
{
    // The windows are listed front to back. Each is {rect, owner, 0}.
    const QList<WindowSnap::Window> windows{{{0, 0, 100, 100}, "front", 0}, {{0, 0, 500, 500}, "back", 0}};
    // Both windows hold (50,50), and the first listed is taken.
    EXPECT_EQ(WindowSnap::window({50, 50}, windows)->owner, "front");
    EXPECT_EQ(WindowSnap::window({150, 50}, windows)->owner, "back");
    EXPECT_EQ(WindowSnap::window({600, 50}, windows), std::nullopt);
    // With an empty list there is never a window.
    EXPECT_EQ(WindowSnap::window({50, 50}, {}), std::nullopt);
}

} // namespace
} // namespace tolvan
