// The scroll-area probe against a real Qt application on the test
// desktop's accessibility bus: a scroll area over a column of coloured
// bands (tests/support/accessible-app.cpp, --scroll).
#include "page/AXScroller.h"
#include "platform/DesktopApps.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "platform/Platform.h"
#include "support/AccessibleApp.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace tolvan {
namespace {

class AXScrollerDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::AccessibleApp::program()).isExecutable())
            << test::AccessibleApp::program().toStdString();
        ASSERT_TRUE(Platform::accessibilityTree()->available()) << "the desktop runs an accessibility bus";
    }

    // The scroller once the application's tree has answered (it registers
    // on the bus after its window shows).
    static std::optional<AXScroller> findIn(QRectF area)
    {
        std::optional<AXScroller> found;
        test::waitUntil([&] { return (found = AXScroller::find(area, Platform::shared().windowList(), Platform::shared().desktopApps()).result()).has_value(); }, 10000);
        return found;
    }
};

TEST_F(AXScrollerDesktopTest, FollowsTheScrollingOfAQtScrollArea)
{
    test::AccessibleApp app({"--scroll"});
    ASSERT_TRUE(app.shown);
    const std::optional<AXScroller> scroller = findIn(QRectF(*app.shown).adjusted(40, 40, -40, -40));
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->pid(), app.process.processId());
    EXPECT_EQ(scroller->kind(), "tolvan-accessible-app · AXScrollArea");
    // The scroll area holds the viewport (Qt gives it a frame of its own).
    EXPECT_TRUE(scroller->frame().contains(QRectF(*app.shown)));

    AXScroller reader = *scroller;
    EXPECT_EQ(reader.read().result(), 0.0);
    for (const int y : {1000, 99999, 250, -50}) {
        const std::optional<int> at = app.scroll(y);
        ASSERT_TRUE(at);
        EXPECT_EQ(reader.read().result(), double(*at)) << "scrolled to " << y;
    }

    // The application gone: nothing, and a new search finds nothing either.
    app.quit();
    EXPECT_EQ(reader.read().result(), std::nullopt);
    EXPECT_FALSE(AXScroller::find(QRectF(*app.shown), Platform::shared().windowList(), Platform::shared().desktopApps()).result());
}

} // namespace
} // namespace tolvan
