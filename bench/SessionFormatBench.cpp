// session.md of a long session: 200 images, each with a note, two marks,
// hidden secrets and about 1 KB of read text, plus 20 notes without a
// screenshot. session.md is rendered anew after every saved image, so the
// whole render must stay far below what a shot takes (goal: 5 ms).
#include "LongSession.h"
#include "session/SessionFormat.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

using bench::longSession;

void BM_SessionFormatRender(benchmark::State& state)
{
    const Session session = longSession();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = SessionFormat::render(session);
        size = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_SessionFormatRender)->Unit(benchmark::kMillisecond);

} // namespace
