// The start-up report runs before anything else at every launch: reading the
// machine's facts, the settings and the permissions and queueing six lines
// must stay far below what a user could notice (goal: 20 ms).
#include "core/Clock.h"
#include "core/Log.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/StartupReport.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class GrantedProbe final : public tolvan::PermissionProbe {
public:
    bool accessibility() override { return true; }
    bool screenRecording() override { return true; }
    bool microphone() override { return false; }
};

void StartupReportWrite(benchmark::State& state)
{
    tolvan::Preferences::shared().setAgentRaw("codex");
    tolvan::PermissionWatcher permissions(std::make_unique<GrantedProbe>(), tolvan::Preferences::shared(),
                                          tolvan::Clock::system());
    const tolvan::StartupReport::Catalog catalog{{"claudeCode", "codex", "cursor", "chat"},
                                                 {"claude-full", "claude-economy", "gpt"}};
    for (auto _ : state)
        tolvan::StartupReport::write(permissions, catalog, tolvan::Platform::shared().systemFacts());
    tolvan::Log::flush();
}
BENCHMARK(StartupReportWrite)->Unit(benchmark::kMillisecond);

} // namespace
