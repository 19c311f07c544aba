// One tick of the permission poll, which runs for the life of the program
// (every second while keys or screen are missing, every five seconds once
// both are there), on the real desktop: goal 1 ms and at most one X request.
// Run it inside tests/support/desktop-session; without a display it skips.
#include "core/Clock.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "platform/X11PermissionProbe.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace {

void PermissionPollTick(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run inside tests/support/desktop-session)");
        return;
    }
    QTemporaryDir dir;
    tolvan::Preferences preferences(dir.filePath("Tolvan.conf"));
    auto owned = std::make_unique<tolvan::X11PermissionProbe>();
    tolvan::X11PermissionProbe* probe = owned.get();
    tolvan::PermissionWatcher watcher(std::move(owned), preferences, tolvan::Clock::system());
    const quint64 before = probe->requestsSent();
    for (auto _ : state)
        watcher.refresh();
    state.counters["xRequestsPerTick"] =
        benchmark::Counter(double(probe->requestsSent() - before) / double(state.iterations()));
}
BENCHMARK(PermissionPollTick)->Unit(benchmark::kMicrosecond);

} // namespace
