// The overview of a 3840×2160 screen with six framed areas, at the long
// edges the capture uses: 768 for a shot, 4000 along a page.
#include "session/OverviewRenderer.h"

#include "GradientPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

using namespace tolvan;

namespace {

QImage frozenScreen()
{
    QImage image = bench::gradientPicture({3840, 2160}, QColor(250, 250, 250), QColor(40, 60, 120));
    QPainter painter(&image);
    for (int y = 0; y < 2160; y += 40)
        painter.drawText(40, y + 30, QStringLiteral("A line of text on the frozen screen %1").arg(y));
    return image;
}

void BM_Overview(benchmark::State& state)
{
    const QImage frozen = frozenScreen();
    QList<OverviewRenderer::Frame> frames;
    for (int i = 0; i < 6; ++i)
        frames.append({QRectF(100 + i * 600, 200 + (i % 3) * 600, 500, 400), i + 1});
    const double longEdge = double(state.range(0));
    for (auto _ : state) {
        auto picture = OverviewRenderer::render(frozen, {3840, 2160}, frames, longEdge);
        if (!picture)
            state.SkipWithError("no picture");
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_Overview)->Arg(768)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
