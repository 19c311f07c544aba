// The pinned frame's geometry: where its label, close button and grips lie,
// and what moving and resizing by them does.
#include "overlay/PinnedLayout.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

using G = PinnedGrip;

PinnedLayout area400x240(bool inside = false)
{
    PinnedLayout layout = PinnedLayout::of({400, 240}, inside ? 20 : 300, 0, 100);
    return layout;
}

} // namespace

TEST(PinnedLayoutTest, LabelAndCloseSitAboveOrInside)
{
    // 40 points below the screen's top: above; 20 points: inside.
    EXPECT_FALSE(PinnedLayout::of({400, 240}, 40, 0, 100).labelInside);
    EXPECT_TRUE(PinnedLayout::of({400, 240}, 33.5, 0, 100).labelInside);
    EXPECT_FALSE(PinnedLayout::of({400, 240}, 58, 24, 100).labelInside); // below a 24-point panel
    EXPECT_TRUE(PinnedLayout::of({400, 240}, 44, 24, 100).labelInside);

    const PinnedLayout above = area400x240();
    EXPECT_EQ(above.frame, QRectF(36, 36, 400, 240));
    EXPECT_EQ(above.labelRect(), QRectF(36, 6, 139, 24));
    EXPECT_EQ(above.closeRect(), QRectF(412, 2, 24, 24));
    const PinnedLayout inside = area400x240(true);
    EXPECT_EQ(inside.labelRect(), QRectF(44, 44, 139, 24));
    EXPECT_EQ(inside.closeRect(), QRectF(402, 48, 24, 24));
    EXPECT_EQ(PinnedLayout::windowRect({300, 300, 400, 240}), QRectF(264, 264, 472, 312));
}

TEST(PinnedLayoutTest, GripsUnderThePointer)
{
    const PinnedLayout l = area400x240();
    const struct {
        QPointF at;
        std::optional<G> grip;
    } cases[] = {
        {{424, 14}, G::close()},
        {{60, 18}, G::move()},
        {{236, 156}, std::nullopt},                      // the middle lets clicks through
        {{36, 36}, G::resize(true, false, true, false)},  // corners, 10 points either way
        {{445, 45}, G::resize(false, true, true, false)},
        {{27, 285}, G::resize(true, false, false, true)},
        {{436, 276}, G::resize(false, true, false, true)},
        {{31, 150}, G::resize(true, false, false, false)}, // edges, 6 points either way
        {{441, 150}, G::resize(false, true, false, false)},
        {{200, 41}, G::resize(false, false, true, false)},
        {{200, 270}, G::resize(false, false, false, true)},
        {{29, 150}, std::nullopt},
        {{200, 43}, std::nullopt},
        {{443, 36}, G::resize(false, true, true, false)},
        {{200, 290}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(l.grip(c.at), c.grip) << c.at.x() << "," << c.at.y();
    // Every grip takes the pointer; the middle does not.
    const QRegion input = l.inputRegion();
    for (const auto& c : cases) {
        if (!c.grip)
            continue;
        EXPECT_TRUE(input.contains(c.at.toPoint())) << c.at.x() << "," << c.at.y();
    }
    EXPECT_FALSE(input.contains(QPoint(236, 156)));
    EXPECT_FALSE(PinnedLayout::of({0, 0}, 300, 0, 100).grip({36, 36}));
}

TEST(PinnedLayoutTest, DragsStayInsideTheScreensAndAboveTheSmallestSize)
{
    const QRectF screens(0, 0, 1920, 1080);
    const QRectF start(300, 300, 400, 240);
    const struct {
        G grip;
        QPointF delta;
        QRectF result;
    } cases[] = {
        {G::move(), {60, 40}, {360, 340, 400, 240}},
        {G::move(), {-500, -500}, {0, 0, 400, 240}},       // held at the top-left
        {G::move(), {5000, 5000}, {1520, 840, 400, 240}},  // and at the bottom-right
        {G::close(), {60, 40}, start},
        {G::resize(true, false, false, false), {500, 0}, {640, 300, 60, 240}},  // 60 wide at least
        {G::resize(false, false, true, false), {0, 500}, {300, 500, 400, 40}},  // 40 high at least
        {G::resize(false, true, false, true), {5000, 5000}, {300, 300, 1620, 780}},
        {G::resize(true, false, true, false), {-400, -400}, {0, 0, 700, 540}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinnedLayout::dragged(c.grip, start, c.delta, screens), c.result)
            << int(c.grip.kind) << " " << c.delta.x() << "," << c.delta.y();
}

TEST(PinnedLayoutTest, WithoutACompositorNothingButTheLabelCoversTheArea)
{
    // Area (36, 36, 400, 240) in the window; its pixels x 36…435, y 36…275.
    const QRect area(36, 36, 400, 240);
    for (const bool inside : {false, true}) {
        PinnedLayout on = PinnedLayout::of({400, 240}, inside ? 10 : 300, 0, 100);
        PinnedLayout around = on;
        around.around = true;
        const QRegion edge = on.paintedRegion(), cut = around.paintedRegion();
        // On the edge, the strokes reach 3 pixels in; around it, none.
        EXPECT_TRUE(edge.contains(QPoint(38, 150))) << inside;
        EXPECT_FALSE(cut.contains(QPoint(36, 150))) << inside;
        EXPECT_FALSE(cut.contains(QPoint(435, 150))) << inside;
        EXPECT_FALSE(cut.contains(QPoint(150, 275))) << inside;
        // The outline's line 2 points out and the brackets' corner show.
        EXPECT_TRUE(cut.contains(QPoint(34, 150))) << inside;
        EXPECT_TRUE(cut.contains(QPoint(437, 150))) << inside;
        EXPECT_TRUE(cut.contains(QPoint(31, 279))) << inside;
        const QRegion covered = cut & area;
        const QRegion label = QRegion(around.labelRect().toAlignedRect()) + QRegion(around.closeRect().toAlignedRect());
        EXPECT_EQ(covered.isEmpty(), !inside);
        EXPECT_TRUE((covered - label).isEmpty()) << inside;
    }
}
