// The scroll offset of a real Qt application's scroll area
// (tests/support/accessible-app.cpp --scroll), as page review reads it at
// every stop: goal 20 ms median for read(), beside one bare extents call
// into the same application in the same run. Run it inside
// tests/support/desktop-session; without a display it skips.
#include "AccessibleApp.h"
#include "platform/DesktopApps.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"

#include "page/AXScroller.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <QThread>

namespace {

using tolvan::bench::AccessibleApp;

void AXScrollerRead(benchmark::State& state)
{
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    AccessibleApp app({"--scroll"});
    if (!tolvan::bench::ready(state, app, *tree))
        return;
    // Half-way down, so that the reading is not the trivial 0.
    app.scroll(1700);
    const tolvan::WindowSnap::Desktop desktop = tolvan::WindowSnap::Desktop::now(tolvan::Platform::shared().windowList());
    std::optional<tolvan::AXScroller> scroller;
    for (int i = 0; i < 100 && !scroller; ++i) {
        scroller = tolvan::AXScroller::find(QRectF(*app.shown), tree, desktop, tolvan::Platform::shared().desktopApps()).result();
        if (!scroller)
            QThread::msleep(100);
    }
    if (!scroller) {
        state.SkipWithError("the application's scroll area was not found");
        return;
    }
    std::optional<double> offset;
    for (auto _ : state)
        offset = scroller->read().result();
    state.counters["offset"] = offset.value_or(-1);
}
BENCHMARK(AXScrollerRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void AXScrollerOneBareCall(benchmark::State& state)
{
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    AccessibleApp app({"--scroll"});
    if (tolvan::bench::ready(state, app, *tree))
        tolvan::bench::timeBareExtents(state, app, *tree);
}
BENCHMARK(AXScrollerOneBareCall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace
