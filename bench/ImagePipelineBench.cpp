// The image pipeline on a 3840×2160 screen shot: Lanczos-3 down to
// 1568×882 (the economy preset's long edge) on one thread and on all cores,
// WebP at quality 80 beside a bare libwebp call on the same pixels, and the
// quality search at size caps of 100, 70 and 40 % of the quality-80 file
// (label: the qualities tried). The two WebP figures are best compared with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=10,
// so that a busy machine slows both alike.
#include "capture/ImagePipeline.h"
#include "capture/LanczosScaler.h"
#include "capture/WebPEncoder.h"

#include "DesktopPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QStringList>
#include <QThreadPool>

#include <webp/encode.h>

using namespace tolvan;

namespace {

const QSize fit(1568, 882);

const QImage& frozen()
{
    static const QImage image = bench::desktopPicture();
    return image;
}

const QImage& scaled()
{
    static const QImage image = *LanczosScaler::scale(frozen(), fit, QThreadPool::globalInstance());
    return image;
}

void BM_LanczosOneThread(benchmark::State& state)
{
    const QImage& image = frozen();
    for (auto _ : state) {
        auto result = LanczosScaler::scale(image, fit);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LanczosOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosAllCores(benchmark::State& state)
{
    const QImage& image = frozen();
    QThreadPool* pool = QThreadPool::globalInstance();
    for (auto _ : state) {
        auto result = LanczosScaler::scale(image, fit, pool);
        benchmark::DoNotOptimize(result);
    }
    state.counters["threads"] = pool->maxThreadCount();
}
BENCHMARK(BM_LanczosAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebPEncoderQ80(benchmark::State& state)
{
    const QImage& image = scaled();
    qsizetype bytes = 0;
    for (auto _ : state) {
        auto data = WebPEncoder::encode(image, 80);
        if (!data)
            state.SkipWithError("no file");
        else
            bytes = data->size();
        benchmark::DoNotOptimize(data);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WebPEncoderQ80)->Unit(benchmark::kMillisecond)->UseRealTime();

// libwebp alone on the same pixels, already in RGBA: the floor for the one above.
void BM_BareWebPEncodeRGBAQ80(benchmark::State& state)
{
    const QImage rgba = scaled().convertToFormat(QImage::Format_RGBA8888);
    size_t bytes = 0;
    for (auto _ : state) {
        uint8_t* output = nullptr;
        bytes = WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), 80.f, &output);
        benchmark::DoNotOptimize(output);
        WebPFree(output);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_BareWebPEncodeRGBAQ80)->Unit(benchmark::kMillisecond)->UseRealTime();

// The qualities the search tries for that cap, replayed outside the timing
// with the same deterministic encoder.
QList<int> tried(const QImage& image, int start, qint64 cap)
{
    QList<int> qualities{start};
    if (ImagePipeline::encode(image, ImageFormat::webp, start)->size() <= cap || start - 20 < 5)
        return qualities;
    int lo = 20;
    int hi = start;
    while (hi - lo >= 5) {
        const int mid = (lo + hi) / 2;
        qualities << mid;
        if (ImagePipeline::encode(image, ImageFormat::webp, mid)->size() <= cap)
            lo = mid;
        else
            hi = mid;
    }
    return qualities;
}

void BM_EncodeToFit(benchmark::State& state)
{
    const QImage& image = scaled();
    const qint64 q80 = ImagePipeline::encode(image, ImageFormat::webp, 80)->size();
    const qint64 cap = q80 * state.range(0) / 100;
    const QList<int> qualities = tried(image, 80, cap);
    qint64 bytes = 0;
    for (auto _ : state) {
        auto data = ImagePipeline::encodeToFit(image, ImageFormat::webp, 80, cap);
        if (!data)
            state.SkipWithError("no file");
        else
            bytes = data->size();
        benchmark::DoNotOptimize(data);
    }
    QStringList words;
    for (int q : qualities)
        words << QString::number(q);
    state.counters["encodes"] = double(qualities.size());
    state.counters["capBytes"] = double(cap);
    state.counters["bytes"] = double(bytes);
    state.SetLabel(("q " + words.join(',')).toStdString());
}
BENCHMARK(BM_EncodeToFit)->Arg(100)->Arg(70)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
