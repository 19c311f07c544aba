// session.json of a long session, both ways: 200 images, each with a note,
// two marks, hidden secrets and about 1 KB of read text, plus 20 notes
// without a screenshot. The file is written after every saved image and read
// back by the read test, the menu and the cleanup (goal: 5 ms for both).
#include "LongSession.h"
#include "session/Session.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

using bench::longSession;

void BM_SessionJsonEncode(benchmark::State& state)
{
    const Session session = longSession();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = session.encoded().value();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_SessionJsonEncode)->Unit(benchmark::kMillisecond);

void BM_SessionJsonDecode(benchmark::State& state)
{
    const QByteArray bytes = longSession().encoded().value();
    for (auto _ : state) {
        const std::optional<Session> session = Session::decoded(bytes);
        if (!session)
            state.SkipWithError("the session does not decode");
        benchmark::DoNotOptimize(session->entries.constData());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_SessionJsonDecode)->Unit(benchmark::kMillisecond);

void BM_SessionJsonRoundTrip(benchmark::State& state)
{
    const Session session = longSession();
    for (auto _ : state) {
        const std::optional<Session> back = Session::decoded(session.encoded().value());
        if (!back)
            state.SkipWithError("the session does not decode");
        benchmark::DoNotOptimize(back->entries.constData());
    }
}
BENCHMARK(BM_SessionJsonRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
