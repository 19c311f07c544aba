// Transcription of jfk.wav (11 s) with the tiny model the tests write, as
// real-time factors (processing time ÷ audio time), in one run:
// - the engine wrapper, from samples to filtered text;
// - a bare whisper_full with the same settings on one context, reusing its
//   state, and one with a fresh state per call as the wrapper makes (see
//   WhisperEngine; goal: the wrapper within 10 % of the fresh-state call);
// - the wrapper and the fresh-state call in turns, pair by pair;
// - whisper.cpp's own whisper-bench (encoder and decoder passes) on the
//   same model, for scale.
// Each makes one call untimed first. Run pinned to two CPUs (taskset -c 0,1).
#include "VoiceBench.h"

#include "speech/WhisperEngine.h"

#include <whisper.h>

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

constexpr double audioSeconds = 11.0;

void BM_EngineTranscribeJfk(benchmark::State& state)
{
    const auto sound = test::jfk();
    if (!sound)
        return state.SkipWithError("jfk.wav not found");
    WhisperEngine engine(bench::installTinyModel());
    if (!bench::wait(engine.load()))
        return state.SkipWithError("the tiny model did not load");
    // One call first, untimed, as before each bare call below: the first
    // call of a process pays for its buffers and threads.
    benchmark::DoNotOptimize(bench::wait(engine.transcribe(sound->samples, QStringLiteral("en"))));
    for (auto _ : state) {
        const auto text = bench::wait(engine.transcribe(sound->samples, QStringLiteral("en")));
        benchmark::DoNotOptimize(text);
    }
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * audioSeconds,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineTranscribeJfk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareWhisperFullJfk(benchmark::State& state)
{
    const auto sound = test::jfk();
    if (!sound)
        return state.SkipWithError("jfk.wav not found");
    const SpeechModel model = bench::installTinyModel();
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    whisper_context* context = whisper_init_from_file_with_params(QFile::encodeName(model.filePath()).constData(), contextParams);
    if (!context)
        return state.SkipWithError("the tiny model did not load");
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.language = "en";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.suppress_blank = false;
    params.suppress_nst = false;
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    benchmark::DoNotOptimize(whisper_full(context, params, sound->samples.data(), int(sound->samples.size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(whisper_full(context, params, sound->samples.data(), int(sound->samples.size())));
    whisper_free(context);
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * audioSeconds,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareWhisperFullJfk)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the engine runs it: a fresh state for each call (see WhisperEngine).
void BM_BareWhisperFullFreshStateJfk(benchmark::State& state)
{
    const auto sound = test::jfk();
    if (!sound)
        return state.SkipWithError("jfk.wav not found");
    const SpeechModel model = bench::installTinyModel();
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    whisper_context* context =
        whisper_init_from_file_with_params_no_state(QFile::encodeName(model.filePath()).constData(), contextParams);
    if (!context)
        return state.SkipWithError("the tiny model did not load");
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.language = "en";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.suppress_blank = false;
    params.suppress_nst = false;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.temperature = 0.0f;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    const auto once = [&] {
        whisper_state* fresh = whisper_init_state(context);
        benchmark::DoNotOptimize(
            whisper_full_with_state(context, fresh, params, sound->samples.data(), int(sound->samples.size())));
        whisper_free_state(fresh);
    };
    once();
    for (auto _ : state)
        once();
    whisper_free(context);
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * audioSeconds,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareWhisperFullFreshStateJfk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The wrapper and a bare fresh-state call taken in turns, each pair under
// the same load: the wrapper's time as a share of the bare call's
// (wrapperShare, median of the pairs; min and max beside it).
void BM_WrapperBesideBareFreshStateJfk(benchmark::State& state)
{
    const auto sound = test::jfk();
    if (!sound)
        return state.SkipWithError("jfk.wav not found");
    const SpeechModel model = bench::installTinyModel();
    WhisperEngine engine(model);
    if (!bench::wait(engine.load()))
        return state.SkipWithError("the tiny model did not load");
    whisper_context_params contextParams = whisper_context_default_params();
    contextParams.use_gpu = false;
    whisper_context* context =
        whisper_init_from_file_with_params_no_state(QFile::encodeName(model.filePath()).constData(), contextParams);
    if (!context)
        return state.SkipWithError("the tiny model did not load");
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.language = "en";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.suppress_blank = false;
    params.suppress_nst = false;
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    const auto bare = [&] {
        whisper_state* fresh = whisper_init_state(context);
        benchmark::DoNotOptimize(
            whisper_full_with_state(context, fresh, params, sound->samples.data(), int(sound->samples.size())));
        whisper_free_state(fresh);
    };
    const auto wrapper = [&] {
        benchmark::DoNotOptimize(bench::wait(engine.transcribe(sound->samples, QStringLiteral("en"))));
    };
    const auto seconds = [](const auto& work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e9;
    };
    wrapper();
    bare();
    std::vector<double> shares;
    double wrapperSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        // Which goes first changes from pair to pair.
        const bool wrapperFirst = shares.size() % 2 == 0;
        const double first = seconds(wrapperFirst ? std::function<void()>(wrapper) : std::function<void()>(bare));
        const double second = seconds(wrapperFirst ? std::function<void()>(bare) : std::function<void()>(wrapper));
        const double w = wrapperFirst ? first : second;
        const double b = wrapperFirst ? second : first;
        wrapperSeconds += w;
        bareSeconds += b;
        shares.push_back(w / b);
    }
    whisper_free(context);
    std::sort(shares.begin(), shares.end());
    state.counters["wrapperShare"] = shares[shares.size() / 2];
    state.counters["wrapperShareMin"] = shares.front();
    state.counters["wrapperShareMax"] = shares.back();
    state.counters["wrapperMs"] = 1000 * wrapperSeconds / double(shares.size());
    state.counters["bareMs"] = 1000 * bareSeconds / double(shares.size());
}
BENCHMARK(BM_WrapperBesideBareFreshStateJfk)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_WhisperBenchProgram(benchmark::State& state)
{
    const SpeechModel model = bench::installTinyModel();
    std::optional<double> total;
    for (auto _ : state) {
        total = bench::engineProgramMs(QStringLiteral(TOLVAN_WHISPER_BENCH), {"-m", model.filePath()},
                                       QStringLiteral("total time"));
        if (!total)
            return state.SkipWithError("whisper-bench gave no timings");
    }
    state.counters["whisper_bench_total_ms"] = *total;
}
BENCHMARK(BM_WhisperBenchProgram)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
