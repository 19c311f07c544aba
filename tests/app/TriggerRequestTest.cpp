// What a fired trigger shoots: the pinned area, or a free selection.
#include "app/TriggerRequest.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {

const QList<QRectF> twoScreens{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)};
const QRectF onSecond(2000, 100, 400, 300);

struct Case {
    const char* name;
    bool capturing;
    bool otherHeld;
    std::optional<QRectF> pinned;
    QList<QRectF> screens;
    bool pinnedShot;
};

} // namespace

TEST(TriggerRequestTest, PinnedAreaOnlyWhenNothingElseAsksForAFreeSelection)
{
    const Case cases[] = {
        {"nothing pinned", false, false, std::nullopt, twoScreens, false},
        {"pinned on a connected screen", false, false, onSecond, twoScreens, true},
        {"pinned on the first screen", false, false, QRectF(10, 10, 50, 40), twoScreens, true},
        {"second trigger during a capture", true, false, onSecond, twoScreens, false},
        {"other modifier held", false, true, onSecond, twoScreens, false},
        {"its display was unplugged", false, false, onSecond, {QRectF(0, 0, 1920, 1080)}, false},
        {"no screen at all", false, false, onSecond, {}, false},
        // Only the centre counts: an area reaching off the screens still shoots.
        {"centre on a screen, edge beyond", false, false, QRectF(2900, 900, 400, 200), twoScreens, true},
        {"centre between the screens' heights", false, false, QRectF(2000, 1000, 100, 100), twoScreens, false},
    };
    for (const Case& c : cases) {
        const TriggerRequest chosen = TriggerRequest::choose(c.capturing, c.otherHeld, c.pinned, c.screens);
        if (c.pinnedShot)
            EXPECT_EQ(chosen, (TriggerRequest{CaptureRequest::region(*c.pinned), *c.pinned})) << c.name;
        else
            EXPECT_EQ(chosen, (TriggerRequest{CaptureRequest::interactive(), std::nullopt})) << c.name;
    }
}
