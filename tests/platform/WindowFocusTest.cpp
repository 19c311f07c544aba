#include "platform/Platform.h"
#include "platform/WindowFocus.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

// Without a desktop (the null family), or without Qt's X11 connection (the
// offscreen platform these tests run on), no window is active and none can
// be activated; nothing is sent anywhere.
TEST(WindowFocusTest, RefusesWithoutADesktopConnection)
{
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display);
        const std::unique_ptr<Platform> platform = Platform::load(Platform::choose(std::nullopt, display));
        const std::unique_ptr<WindowFocus> focus = platform->windowFocus();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->active(), std::nullopt);
        EXPECT_FALSE(focus->activate(0x400001));
    }
}

} // namespace
} // namespace tolvan
