// The windows a click may take, read once per overlay, and the lookup of the
// lowest of 50 windows of another application: goal 2 ms for both, beside a
// bare X round trip. Run it inside tests/support/desktop-session; without a
// display it skips.
#include "capture/WindowSnap.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"

#include "../tests/support/WindowMaker.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

using tolvan::test::WindowMaker;

std::optional<WindowMaker::Made> mapFifty(WindowMaker& maker, benchmark::State& state)
{
    const std::optional<WindowMaker::Made> lowest = maker.map({100, 100, 1000, 800});
    for (int i = 1; lowest && i < 50; ++i) {
        if (!maker.map(QRect(1200 + (i % 7) * 90, 60 + (i / 7) * 120, 80, 100))) {
            state.SkipWithError(("window maker: " + maker.lastError()).toStdString().c_str());
            return std::nullopt;
        }
    }
    if (!lowest)
        state.SkipWithError(("window maker: " + maker.lastError()).toStdString().c_str());
    return lowest;
}

void WindowSnapOnScreenAndLookup(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run inside tests/support/desktop-session)");
        return;
    }
    WindowMaker maker;
    const std::optional<WindowMaker::Made> lowest = mapFifty(maker, state);
    if (!lowest)
        return;
    const QPointF point = QRectF(lowest->client).center();
    for (auto _ : state) {
        const QList<tolvan::WindowSnap::Window> windows = tolvan::WindowSnap::onScreen(tolvan::Platform::shared().windowList());
        benchmark::DoNotOptimize(tolvan::WindowSnap::window(point, windows));
    }
}
BENCHMARK(WindowSnapOnScreenAndLookup)->Unit(benchmark::kMillisecond);

// One request answered by the X server: the floor of any window read.
void BareXRoundTrip(benchmark::State& state)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        state.SkipWithError("needs an X display (run inside tests/support/desktop-session)");
        return;
    }
    for (auto _ : state)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}
BENCHMARK(BareXRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
