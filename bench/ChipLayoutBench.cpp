// One frame's chips of the selection overlay: 20 areas on a 3840×2160
// screen with their marks and covers, 200-character notes and 2,000
// recognised words, while a new area is dragged out (so the size badge
// shows). A frame is the chip layout with every area's texts and prices,
// the badge, and the total line the hint and the island show. Beside it
// the floor: the same frame's bare QFontMetricsF width calls alone.
#include "overlay/OverlayChips.h"
#include "overlay/OverlayModel.h"

#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QImage>

using namespace tolvan;

namespace {

constexpr double width = 3840;
constexpr double height = 2160;

void stroke(OverlayModel& model, const QList<QPointF>& path)
{
    model.press(path.front(), {});
    for (const QPointF& p : path.mid(1))
        model.drag(p, {});
    model.release(path.back(), {});
}

// The hover benchmark's scene, with notes and words.
OverlayModel scene()
{
    OverlayModel model(QRectF(0, 0, width, height), 1, ImageBudget{}, true);
    const QString note = QString("The total under the table is wrong after a discount; ").repeated(4).left(200);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QPointF o(40 + column * 760, 40 + row * 530);
            stroke(model, {o, o + QPointF(350, 240), o + QPointF(700, 480)});
            model.noteEdited(note);
            model.chooseTool(MarkTool::box, false);
            stroke(model, {o + QPointF(50, 50), o + QPointF(120, 100), o + QPointF(200, 150)});
            model.chooseTool(MarkTool::oval, false);
            stroke(model, {o + QPointF(250, 50), o + QPointF(320, 100), o + QPointF(400, 150)});
            model.chooseTool(MarkTool::marker, false);
            QList<QPointF> zigzag;
            for (int i = 0; i < 200; ++i)
                zigzag.append(o + QPointF(50 + 3 * i, 250 + (i % 2 ? 12 : 0)));
            stroke(model, zigzag);
            model.chooseTool(MarkTool::arrow, false);
            stroke(model, {o + QPointF(500, 60), o + QPointF(560, 120), o + QPointF(620, 200)});
            model.chooseTool(MarkTool::cover, false);
            stroke(model, {o + QPointF(50, 380), o + QPointF(90, 410), o + QPointF(130, 440)});
            model.chooseTool(MarkTool::cover, false);
            stroke(model, {o + QPointF(200, 380), o + QPointF(240, 410), o + QPointF(280, 440)});
        }
    }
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
