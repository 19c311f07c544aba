// The microphone's conversion: 60 s of 48 kHz stereo float (23 MB) to 16 kHz
// mono in the device's 4096-frame buffers (goal ≤ 10 ms), beside a plain
// read of the same 23 MB: the floor set by memory alone.
#include "VoiceBench.h"

#include "speech/AudioConverter.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

const QByteArray& input()
{
    static const QByteArray bytes = [] {
        const AudioInput::Format format{48000, 2, AudioInput::SampleType::float32};
        std::vector<float> mono = test::tone(440, 48000, 60.0, 0.3f);
        return test::encode(mono, format);
    }();
    return bytes;
}

void BM_Resample48kStereo60s(benchmark::State& state)
{
    const QByteArray& bytes = input();
    const AudioInput::Format format{48000, 2, AudioInput::SampleType::float32};
    const qsizetype buffer = qsizetype(AudioInput::framesPerBuffer) * format.bytesPerFrame();
    std::vector<float> out;
    out.reserve(16000 * 61);
    for (auto _ : state) {
        AudioConverter converter(format);
        out.clear();
        for (qsizetype at = 0; at < bytes.size(); at += buffer)
            converter.convert(QByteArrayView(bytes).sliced(at, std::min(buffer, bytes.size() - at)), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = double(out.size());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Resample48kStereo60s)->Unit(benchmark::kMillisecond);

void BM_PlainRead23MB(benchmark::State& state)
{
    const QByteArray& bytes = input();
    const auto* floats = reinterpret_cast<const float*>(bytes.constData());
    const qsizetype count = bytes.size() / qsizetype(sizeof(float));
    for (auto _ : state) {
        float sum = 0;
        for (qsizetype i = 0; i < count; ++i)
            sum += floats[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PlainRead23MB)->Unit(benchmark::kMillisecond);

} // namespace
