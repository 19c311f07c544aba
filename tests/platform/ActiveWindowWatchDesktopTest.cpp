// The active-window watch on the test desktop: openbox activates windows of
// another process, the watch says which.
#include "platform/ActiveWindowWatch.h"
#include "platform/Platform.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowMaker.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using test::WindowMaker;

TEST(ActiveWindowWatchDesktopTest, TellsEachNewActiveWindowOnce)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    WindowMaker maker;
    ASSERT_TRUE(maker.running());
    const std::optional<WindowMaker::Made> first = maker.map({100, 100, 300, 200});
    const std::optional<WindowMaker::Made> second = maker.map({500, 100, 300, 200});
    ASSERT_TRUE(first && second) << maker.lastError().toStdString();
    // The window manager focuses a new window a moment after it maps; that
    // settles before the watch starts.
    ASSERT_TRUE(maker.activate(second->id));

    std::unique_ptr<ActiveWindowWatch> watch = Platform::shared().activeWindowWatch();
    ASSERT_TRUE(watch);
    QList<quint32> seen;
    QObject::connect(watch.get(), &ActiveWindowWatch::activated,
                     [&](const WindowList::Window& w) { seen.append(w.id); });

    ASSERT_TRUE(maker.activate(first->id));
    ASSERT_TRUE(test::waitUntil([&] { return seen.contains(first->id); }));
    EXPECT_EQ(watch->active()->pid, qint32(maker.pid()));
    ASSERT_TRUE(maker.activate(second->id));
    ASSERT_TRUE(test::waitUntil([&] { return seen.contains(second->id); }));
    ASSERT_TRUE(maker.activate(first->id));
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 3; }))
        << "seen " << ::testing::PrintToString(std::vector<quint32>(seen.begin(), seen.end())) << ", first "
        << first->id << ", second " << second->id;
    EXPECT_EQ(seen.mid(seen.size() - 3), (QList<quint32>{first->id, second->id, first->id}));
}

} // namespace
} // namespace tolvan
