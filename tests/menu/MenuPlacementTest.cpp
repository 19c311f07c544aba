/*
 * Checks MenuPlacement's two position helpers. beside puts a submenu next to a row, on the side
 * with room; under drops a pull-down below its anchor, or lifts it above when there is no room
 * below. Every case also requires the returned rectangle to lie wholly on its screen.
 */
#include "menu/MenuPlacement.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>

using namespace tolvan;

namespace {

const QRect screen(0, 0, 1920, 1080);

TEST(MenuPlacement, ASubmenuOpensTowardTheSideWithRoom)
{
    // Against the right edge the menu goes left, at 1572 − 220 = 1352. Near the bottom its lower
    // edge meets the row's, at 1068 − 96 = 972.
    const QSize menu(220, 96);
    const struct {
        const char* name;
        QRect row;
        QPoint at;
    } cases[] = {
        {"room on the right and below", QRect(100, 200, 340, 28), QPoint(440, 200)},
        {"panel against the right edge", QRect(1572, 600, 340, 28), QPoint(1352, 600)},
        {"right edge and near the bottom", QRect(1572, 1040, 340, 28), QPoint(1352, 1068 - 96)},
        {"near the bottom only", QRect(100, 1000, 340, 28), QPoint(440, 1028 - 96)},
        // No room on either side: the wider side, then pushed onto the screen.
        {"a row as wide as the screen", QRect(0, 300, 1920, 28), QPoint(1700, 300)},
        {"a second screen to the right", QRect(1920 + 1572, 600, 340, 28), QPoint(1920 + 1572 + 340, 600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the row named with "second" is measured on the 2560-wide screen starting at x 1920.
        // There the row's right edge at 3832 leaves room, so the menu opens on the right.
        const QRect on = QString(c.name).contains("second") ? QRect(1920, 0, 2560, 1440) : screen;
        const QPoint at = MenuPlacement::beside(menu, c.row, on);
        EXPECT_EQ(at, c.at);
        EXPECT_TRUE(on.contains(QRect(at, menu))) << "wholly on its screen";
    }
}

TEST(MenuPlacement, APullDownOpensUnderItsRowOrAboveWithoutRoom)
{
    const QSize menu(200, 150);
    const struct {
        const char* name;
        QRect anchor;
        int gap;
        QPoint at;
    } cases[] = {
        {"under the anchor", QRect(300, 100, 120, 24), 2, QPoint(300, 126)},
        {"against the right edge", QRect(1850, 100, 60, 24), 2, QPoint(1910 - 200, 126)},
        {"near the bottom", QRect(300, 1000, 120, 24), 0, QPoint(300, 850)},
        {"little room either way: the larger side, kept on screen", QRect(300, 60, 120, 980), 0, QPoint(300, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The top is the anchor's lower edge plus gap, 124 + 2 = 126. The anchor spanning 60..1040
        // leaves 60 pixels above and 40 below, so the menu goes above at 60 − 150 = −90 and is
        // pushed to 0.
        const QPoint at = MenuPlacement::under(menu, c.anchor, screen, c.gap);
        EXPECT_EQ(at, c.at);
        EXPECT_TRUE(screen.contains(QRect(at, menu)));
    }
}

} // namespace
