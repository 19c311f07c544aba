/*
 * Checks MenuPanel::place against a table of panel sizes, anchors, usable areas and the clear
 * flag, comparing the frame, the pinned edge and the y it reports. Each row is one scenario, named
 * through SCOPED_TRACE so a failing row shows up by name.
 */
#include "menu/MenuPanel.h"

#include <gtest/gtest.h>

using namespace tolvan;
using Edge = MenuPanel::Placement::Edge;

TEST(MenuPanelPlace, CentredOnTheAnchorAndKeptInside)
{
    // For the anchor 1000,0,24,24, x is the anchor centre 1012 minus half of 340, so 842. With
    // clear off the top is the area top plus 4, giving 4. With clear on it is the anchor's lower
    // edge 24 plus 4, giving 28.
    struct Case {
        const char* name;
        QSize size;
        QRect anchor;
        QRect available;
        bool clear;
        QRect frame;
        Edge edge;
        int y;
    };
    const QRect screen(0, 0, 1920, 1080);
    const Case cases[] = {
        {"tray at the top, room enough", {340, 400}, {1000, 0, 24, 24}, screen, false, {842, 4, 340, 400}, Edge::top, 4},
        {"kept clear of the icon", {340, 400}, {1000, 0, 24, 24}, screen, true, {842, 28, 340, 400}, Edge::top, 28},
        {"usable area already below the tray", {340, 400}, {1000, 0, 24, 24}, {0, 30, 1920, 1050}, true,
         {842, 34, 340, 400}, Edge::top, 34},
        {"icon at the right edge", {340, 400}, {1900, 0, 20, 24}, screen, true, {1572, 28, 340, 400}, Edge::top, 28},
        {"icon at the left edge", {340, 400}, {0, 0, 20, 24}, screen, true, {8, 28, 340, 400}, Edge::top, 28},
        {"wider than the area: the right bound wins", {340, 400}, {100, 0, 20, 20}, {0, 0, 300, 1080}, false,
         {-48, 4, 340, 400}, Edge::top, 4},
        {"tray at the bottom", {340, 400}, {1000, 1056, 24, 24}, screen, true, {842, 652, 340, 400}, Edge::bottom,
         1052},
        {"pointer in the lower half", {340, 400}, {500, 900, 1, 1}, {0, 0, 1920, 1040}, false, {330, 636, 340, 400},
         Edge::bottom, 1036},
        // A screen above the primary one: its coordinates are negative, and
        // the edge is still pinned.
        {"screen above the primary", {340, 400}, {1000, -1080, 24, 24}, {0, -1080, 1920, 1080}, true,
         {842, -1052, 340, 400}, Edge::top, -1052},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MenuPanel::Placement placed = MenuPanel::place(c.size, c.anchor, c.available, c.clear);
        EXPECT_EQ(placed.frame, c.frame);
        // edge is optional, and every row here expects one, so the loop stops rather than
        // dereference an empty value.
        ASSERT_TRUE(placed.edge);
        EXPECT_EQ(*placed.edge, c.edge);
        EXPECT_EQ(placed.y, c.y);
    }
}
