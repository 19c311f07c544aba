// The hover step of the selection overlay: the pointer moves over 20 areas
// on a 3840×2160 screen, each holding a box, an oval, a 200-point line, an
// arrow and two covers. One step is what a pointer move costs with no
// button down: the edit highlight and pointer shape (updateEditHover), the
// chip under the pointer (labelHit) and the area under it (smallestRegion).
// Beside it the floor: the same walk testing only each thing's grown rect.
// Each benchmark iteration is 1,000 moves; the counters give the median and
// the worst single move in microseconds.
#include "OverlayScene.h"
#include "overlay/OverlayHits.h"
#include "overlay/OverlayModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace tolvan;

namespace {

using bench::sceneHeight;
using bench::sceneWidth;

// The shared scene, with its chips laid out.
OverlayModel scene()
{
    OverlayModel model = bench::overlayScene();
    // Chips as the view lays them out: 36 above each area.
    QList<QRectF> chips;
    for (const SelectedRegion& area : model.regions())
        chips.append(QRectF(area.rect.left(), area.rect.top() - 36, 180, 26));
    model.setChipRects(chips);
    return model;
}

// 1,000 pointer positions sweeping the screen diagonally and across the areas.
std::vector<QPointF> walk()
{
    std::vector<QPointF> points;
    for (int i = 0; i < 1000; ++i) {
        const double t = i / 999.0;
        points.emplace_back(std::fmod(37 + t * sceneWidth * 3.1, sceneWidth),
                            std::fmod(11 + t * sceneHeight * 2.3, sceneHeight));
    }
    return points;
}

void report(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["worst_us"] = micros.back();
}

void hoverStep(benchmark::State& state)
{
    OverlayModel model = scene();
    const std::vector<QPointF> points = walk();
    std::vector<double> micros;
    micros.reserve(points.size() * 64);
    QList<QRectF> chips;
    for (const SelectedRegion& area : model.regions())
        chips.append(QRectF(area.rect.left(), area.rect.top() - 36, 180, 26));
    for (auto _ : state) {
        for (const QPointF& p : points) {
            const auto start = std::chrono::steady_clock::now();
            const OverlayEffects effects = model.updateEditHover(p);
            const std::optional<int> chip = OverlayHits::labelHit(chips, p);
            const std::optional<int> area = OverlayHits::smallestRegion(model.regions(), p);
            benchmark::DoNotOptimize(effects.cursor);
            benchmark::DoNotOptimize(chip);
            benchmark::DoNotOptimize(area);
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    report(state, micros);
    // What the scene holds, so a change of the drawing rules shows here.
    qsizetype marks = 0, covers = 0, linePoints = 0;
    for (const SelectedRegion& a : model.regions()) {
        marks += a.marks.size();
        covers += a.covers.size();
        for (const AreaMark& m : a.marks)
            linePoints = std::max(linePoints, m.shape.points().size());
    }
    state.counters["marks"] = double(marks);
    state.counters["covers"] = double(covers);
    state.counters["line_points"] = double(linePoints);
}
BENCHMARK(hoverStep)->Unit(benchmark::kMillisecond);

// The floor: every area, mark shape, cover and chip tested by its grown rect only.
void grownRectFloor(benchmark::State& state)
{
    const OverlayModel model = scene();
    const std::vector<QPointF> points = walk();
    std::vector<QRectF> rects;
    for (const SelectedRegion& area : model.regions()) {
        rects.push_back(area.rect.adjusted(-10, -10, 10, 10));
        rects.push_back(QRectF(area.rect.left(), area.rect.top() - 36, 180, 26).adjusted(-2, -2, 2, 2));
        for (const AreaMark& mark : area.marks) {
            const QRectF r = mark.shape.rect().value_or(QRectF(mark.badge, QSizeF(0, 0)));
            rects.push_back(r.translated(area.rect.topLeft()).adjusted(-10, -10, 10, 10));
        }
        for (const QRectF& cover : area.covers)
            rects.push_back(cover.translated(area.rect.topLeft()).adjusted(-8, -8, 8, 8));
    }
    std::vector<double> micros;
    micros.reserve(points.size() * 64);
    for (auto _ : state) {
        for (const QPointF& p : points) {
            const auto start = std::chrono::steady_clock::now();
            int hits = 0;
            for (const QRectF& r : rects)
                hits += r.contains(p) ? 1 : 0;
            benchmark::DoNotOptimize(hits);
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    report(state, micros);
}
BENCHMARK(grownRectFloor)->Unit(benchmark::kMillisecond);

} // namespace
