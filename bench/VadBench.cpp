// Voice activity detection over 60 s of speech (jfk.wav repeated), frame by
// frame as the capture worker runs it (goal ≤ 5 ms), beside a bare RMS pass
// over the same frames: the floor below which no detector can go.
#include "VoiceBench.h"

#include "speech/VoiceActivityDetector.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

void BM_Vad60s(benchmark::State& state)
{
    const std::vector<float> speech = bench::jfkSpeech(60);
    if (speech.empty())
        return state.SkipWithError("jfk.wav not found");
    const qsizetype frames = qsizetype(speech.size()) / VoiceActivityDetector::frameSamples;
    int segments = 0;
    for (auto _ : state) {
        VoiceActivityDetector detector;
        segments = 0;
        for (qsizetype f = 0; f < frames; ++f)
            segments += int(detector.process(speech.data() + f * VoiceActivityDetector::frameSamples,
                                             VoiceActivityDetector::frameSamples)
                                .size());
        benchmark::DoNotOptimize(segments);
    }
    state.counters["events"] = segments;
}
BENCHMARK(BM_Vad60s)->Unit(benchmark::kMillisecond);

void BM_BareRms60s(benchmark::State& state)
{
    const std::vector<float> speech = bench::jfkSpeech(60);
    if (speech.empty())
        return state.SkipWithError("jfk.wav not found");
    const qsizetype frames = qsizetype(speech.size()) / VoiceActivityDetector::frameSamples;
    for (auto _ : state) {
        float sum = 0;
        for (qsizetype f = 0; f < frames; ++f)
            sum += VoiceActivityDetector::rms(speech.data() + f * VoiceActivityDetector::frameSamples,
                                              VoiceActivityDetector::frameSamples);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareRms60s)->Unit(benchmark::kMillisecond);

} // namespace
