// The AT-SPI tree without an accessibility bus: it says so and every visit
// finds nothing, without aborting the process (libatspi would, were it
// called without a bus).
#include "platform/AtspiAccessibilityTree.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace tolvan {
namespace {

TEST(AccessibilityTreeTest, WithoutABusNothingIsFoundAndNothingHangs)
{
    const test::ScopedEnv display("DISPLAY", std::nullopt);
    const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/tolvan-no-bus"));
    const test::ScopedEnv a11y("AT_SPI_BUS_ADDRESS", std::nullopt);
    QElapsedTimer timer;
    timer.start();
    AtspiAccessibilityTree tree;
    EXPECT_FALSE(tree.available());
    std::optional<AccessibilityTree::Node> app;
    std::optional<QRect> extents;
    tree.visit([&] {
        app = tree.application(1);
        extents = tree.extents(1);
    });
    EXPECT_EQ(app, std::nullopt);
    EXPECT_EQ(extents, std::nullopt);
    EXPECT_EQ(tree.calls(), 0);
    EXPECT_LT(timer.elapsed(), 5000);
}

} // namespace
} // namespace tolvan
