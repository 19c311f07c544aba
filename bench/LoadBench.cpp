// Loading the speech model: WhisperEngine::load() on the tiny model (goal:
// at most whisper-cli's own "load time" + 5 %, though ours also reads the
// file through once to refuse damaged ones), whisper-cli's figure beside it,
// and eight first calls at once, which must start one load.
#include "VoiceBench.h"

#include "speech/WhisperEngine.h"
#include "speech/WhisperModelFile.h"

#include <whisper.h>

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

void BM_EngineLoad(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    for (auto _ : state) {
        WhisperEngine engine(model);
        if (!bench::wait(engine.load()))
            return state.SkipWithError("the tiny model did not load");
    }
}
BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's own initialisation alone, in this process, without our checks.
void BM_BareInit(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    for (auto _ : state) {
        whisper_context* context =
            whisper_init_from_file_with_params_no_state(QFile::encodeName(model.filePath()).constData(), params);
        if (!context)
            return state.SkipWithError("the tiny model did not load");
        whisper_free(context);
    }
}
BENCHMARK(BM_BareInit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read-through that refuses damaged files, alone.
void BM_ModelFileCheck(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    for (auto _ : state)
        if (!WhisperModelFile::check(model.filePath()))
            return state.SkipWithError("the tiny model was refused");
}
BENCHMARK(BM_ModelFileCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhisperCliLoadTime(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    double total = 0;
    for (auto _ : state) {
        const auto ms = bench::engineProgramMs(QStringLiteral(TOLVAN_WHISPER_CLI),
                                               {"-m", model.filePath(), "-f", QStringLiteral(TOLVAN_JFK_WAV), "-np"},
                                               QStringLiteral("load time"));
        // With -np the timings are not printed; ask again without it.
        const auto figure = ms ? ms
                               : bench::engineProgramMs(QStringLiteral(TOLVAN_WHISPER_CLI),
                                                        {"-m", model.filePath(), "-f", QStringLiteral(TOLVAN_JFK_WAV)},
                                                        QStringLiteral("load time"));
        if (!figure)
            return state.SkipWithError("whisper-cli gave no load time");
        total += *figure;
    }
    state.counters["cli_load_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_WhisperCliLoadTime)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_EightFirstCallsOneLoad(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    int loads = 0;
    for (auto _ : state) {
        WhisperEngine engine(model);
        std::vector<QFuture<WhisperEngine::Result<void>>> calls;
        for (int i = 0; i < 8; ++i)
            calls.push_back(engine.load());
        for (auto& call : calls)
            if (!bench::wait(call))
                return state.SkipWithError("the tiny model did not load");
        loads = engine.loadsStarted();
        if (loads != 1)
            return state.SkipWithError("more than one load");
    }
    state.counters["loads"] = loads;
}
BENCHMARK(BM_EightFirstCallsOneLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
