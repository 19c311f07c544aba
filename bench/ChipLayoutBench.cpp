// One frame's chips of the selection overlay: 20 areas on a 3840×2160
// screen with their marks and covers, 200-character notes and 2,000
// recognised words, while a new area is dragged out (so the size badge
// shows). A frame is the chip layout with every area's texts and prices,
// the badge, and the total line the hint and the island show. Beside it
// the floor: the same frame's bare QFontMetricsF width calls alone.
#include "OverlayScene.h"
#include "overlay/OverlayChips.h"
#include "overlay/OverlayModel.h"

#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QImage>

using namespace tolvan;

namespace {

// The hover benchmark's scene, with notes and words.
OverlayModel scene()
{
    const QString note = QString("The total under the table is wrong after a discount; ").repeated(4).left(200);
    OverlayModel model = bench::overlayScene(note);
    QList<TextTokens::FrameWord> words;
    for (int i = 0; i < 2000; ++i)
        words.append({QStringLiteral("word%1").arg(i), QRectF((i * 97) % 3800, (i * 53) % 2140, 60, 16), i / 20});
    model.setFrameWords(words);
    // A new area being dragged out in the gap between areas: the badge shows.
    model.press(QPointF(10, 10), {});
    model.drag(QPointF(30, 36), {});
    return model;
}

void chipFrame(benchmark::State& state)
{
    const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const OverlayModel model = scene();
    for (auto _ : state) {
        const OverlayChips::Layout layout = OverlayChips::layout(model, &device);
        const OverlayPrices::AreasLines lines = model.areasLines();
        benchmark::DoNotOptimize(layout.chips.constData());
        benchmark::DoNotOptimize(lines.shown.constData());
    }
    state.counters["areas"] = double(model.regions().size());
}
BENCHMARK(chipFrame)->Unit(benchmark::kMicrosecond);

// The floor: the width calls of that frame and nothing else.
void fontMetricsFloor(benchmark::State& state)
{
    const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const OverlayModel model = scene();
    QStringList sizes;
    for (int i = 0; i < model.regions().size(); ++i)
        sizes.append(model.chipTexts(i).size);
    const QString tokens = model.chipTexts(int(model.regions().size()) - 1).tokens.value_or(QString());
    const QString badge = model.badgeText(*model.badgeRect());
    const QFontMetricsF chip(OverlayChips::chipFont(&device), &device);
    const QFontMetricsF dim(OverlayChips::chipDimFont(&device), &device);
    const QFontMetricsF fixed(OverlayChips::badgeFont(&device), &device);
    for (auto _ : state) {
        double sum = 0;
        for (const QString& size : sizes)
            sum += chip.horizontalAdvance(size);
        sum += dim.horizontalAdvance(tokens) + fixed.horizontalAdvance(badge);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(fontMetricsFloor)->Unit(benchmark::kMicrosecond);

} // namespace
