// The log's two costs: what Log::write costs the thread that logs (goal
// ≤ 2 µs a call), and how many lines a second the writer thread turns into
// file lines (goal ≥ 200,000 lines/s).
#include "core/Log.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <array>

using namespace tolvan;

namespace {

// Distinct messages, as a running program's are, so the calls do not all
// share one string's reference count with the writer.
const std::array<QString, 16>& messages()
{
    static const std::array<QString, 16> texts = [] {
        std::array<QString, 16> result;
        for (int i = 0; i < 16; ++i)
            result[static_cast<size_t>(i)] =
                QStringLiteral("session: started 2025-03-14_09-26-%1 in ~/Projects/tolvan · %2 image(s)")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i * 7);
        return result;
    }();
    return texts;
}

// The caller's side: stamp and queue. The writer runs meanwhile, as it does
// in the program; its backlog is written out after the timed loop.
void BM_LogWriteCaller(benchmark::State& state)
{
    const auto& texts = messages();
    size_t i = 0;
    for (auto _ : state) {
        Log::write(Log::Level::info, Log::Category::output, texts[i++ & 15]);
    }
    state.SetItemsProcessed(state.iterations());
    Log::flush(); // after the loop: not timed
}
BENCHMARK(BM_LogWriteCaller)->Iterations(1 << 20)->UseRealTime();
BENCHMARK(BM_LogWriteCaller)->Iterations(1 << 18)->Threads(4)->UseRealTime();

// The writer's throughput: a burst of lines, then wait until all are in the
// file (formatted, written, rotated).
void BM_LogWriterThroughput(benchmark::State& state)
{
    const auto& texts = messages();
    const auto lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i)
            Log::write(Log::Level::info, Log::Category::output, texts[static_cast<size_t>(i & 15)]);
        Log::flush();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LogWriterThroughput)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line at a time, waiting for each: the latency of a lone line through
// the writer thread (wake-up, format, write).
void BM_LogSingleLineRoundTrip(benchmark::State& state)
{
    const auto& texts = messages();
    size_t i = 0;
    for (auto _ : state) {
        Log::write(Log::Level::info, Log::Category::output, texts[i++ & 15]);
        Log::flush();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogSingleLineRoundTrip)->UseRealTime();

} // namespace
