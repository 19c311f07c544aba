// Joining a page of ten screens, scrolled in steps of three quarters of the
// frame, under a fixed header and a fixed box: the time of one add() beside
// the floor of a bare FNV pass over the frame, the 32-strip path (a box too
// tall for whole rows to agree) and the final image().
#include "TextPage.h"
#include "page/PageStitcher.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstring>
#include <vector>

using namespace tolvan;

namespace {

struct Screens {
    std::vector<QImage> frames;
};

// Frames of a window of width × height over the page, a header of 64 rows
// and a box fixed at the lower right; `boxRows` its height.
Screens screens(int width, int height, int boxRows)
{
    const int step = height * 3 / 4;
    const QImage paper = bench::textPage(width, height * 10);
    Screens result;
    for (int at = 0; at + height <= paper.height(); at += step) {
        QImage frame = paper.copy(0, at, width, height);
        for (int y = 0; y < 64; ++y)
            std::fill_n(reinterpret_cast<quint32*>(frame.scanLine(y)), width, 0xFF30405Au);
        for (int y = height - boxRows - 40; y < height - 40; ++y) {
            auto* row = reinterpret_cast<quint32*>(frame.scanLine(y));
            std::fill(row + width - width / 5 - 40, row + width - 40, 0xFF6A4CFFu);
        }
        result.frames.push_back(frame);
    }
    return result;
}

void addFrames(benchmark::State& state, int boxRows)
{
    const int width = int(state.range(0));
    const int height = width * 10 / 16;
    const Screens s = screens(width, height, boxRows);
    std::optional<PageStitcher> stitcher;
    size_t next = s.frames.size();
    for (auto _ : state) {
        if (next == s.frames.size()) {
            state.PauseTiming();
            stitcher = PageStitcher::make(width, height);
            stitcher->add(s.frames[0]);
            next = 1;
            state.ResumeTiming();
        }
        const PageStitcher::Added added = stitcher->add(s.frames[next++]);
        if (added.kind != PageStitcher::Added::Kind::moved)
            state.SkipWithError("the frame did not move");
    }
}

void BM_StitchAdd(benchmark::State& state)
{
    addFrames(state, state.range(0) / 10);
}
BENCHMARK(BM_StitchAdd)->Arg(1280)->Arg(2560)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// A box over half the frame's rows: whole rows no longer agree on a shift.
void BM_StitchAddStrips(benchmark::State& state)
{
    addFrames(state, int(state.range(0)) * 10 / 16 / 2);
}
BENCHMARK(BM_StitchAddStrips)->Arg(1280)->Arg(2560)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: one FNV-1a pass over every word of the frame.
void BM_FnvFloor(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = width * 10 / 16;
    const QImage frame = screens(width, height, 0).frames[1];
    for (auto _ : state) {
        const auto* p = reinterpret_cast<const quint32*>(frame.constBits());
        quint64 sum = 0;
        for (int y = 0; y < height; ++y) {
            quint64 h = PageStitcher::hashBasis;
            for (int x = 0; x < width; ++x)
                h = (h ^ p[size_t(y) * size_t(width) + size_t(x)]) * PageStitcher::hashPrime;
            sum += h;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FnvFloor)->Arg(1280)->Arg(2560)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_StitchImage(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = width * 10 / 16;
    const Screens s = screens(width, height, height / 10);
    PageStitcher stitcher = *PageStitcher::make(width, height);
    for (const QImage& frame : s.frames)
        stitcher.add(frame);
    for (auto _ : state) {
        std::optional<QImage> image = stitcher.image();
        if (!image)
            state.SkipWithError("no page");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_StitchImage)->Arg(1280)->Arg(2560)->Unit(benchmark::kMillisecond);

} // namespace
