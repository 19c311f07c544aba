// The element chain under a button eight elements below a real Qt
// application's window (tests/support/accessible-app.cpp), as the box tool
// asks on pointer moves: goal 30 ms, with the calls one probe makes, beside
// one bare call into the application. Run it inside
// tests/support/desktop-session; without a display it skips.
#include "AccessibleApp.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"

#include "capture/ElementProbe.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <QThread>

namespace {

using tolvan::bench::AccessibleApp;

void ElementProbeChainAtButton(benchmark::State& state)
{
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    AccessibleApp app;
    if (!tolvan::bench::ready(state, app, *tree))
        return;
    const QPointF at = QRectF(*app.shown).center();
    const tolvan::WindowSnap::Desktop desktop = tolvan::WindowSnap::Desktop::now(tolvan::Platform::shared().windowList());
    std::optional<tolvan::ElementChain> chain;
    for (int i = 0; i < 100 && !(chain = tolvan::ElementProbe::chain(at, *tree, desktop)); ++i)
        QThread::msleep(100);
    if (!chain) {
        state.SkipWithError("the application's tree did not answer");
        return;
    }
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tolvan::ElementProbe::chain(at, *tree, desktop));
        calls = tree->calls();
    }
    state.counters["calls"] = calls;
    state.counters["elements"] = double(chain->elements.size());
}
BENCHMARK(ElementProbeChainAtButton)->Unit(benchmark::kMillisecond);

void ElementProbeOneBareCall(benchmark::State& state)
{
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    AccessibleApp app;
    if (tolvan::bench::ready(state, app, *tree))
        tolvan::bench::timeBareExtents(state, app, *tree);
}
BENCHMARK(ElementProbeOneBareCall)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
