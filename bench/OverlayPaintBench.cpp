// One frame of the selection overlay at 3840×2160 while a new area is
// dragged out over three areas with marks and covers: painted with the
// drag step's dirty region as clip, and the full repaint beside it. Both
// draw the frozen picture under the drawn layer, as the view does.
#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayModel.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <chrono>

using namespace tolvan;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;

QImage frozenPicture()
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int y = 0; y < height; y += 40)
        painter.fillRect(0, y, width, 40, QColor(40 + (y / 40) % 5 * 30, 90, 140));
    return picture;
}

// Three areas with a few marks and a cover, then a press outside them.
OverlayModel busyModel()
{
    OverlayModel model(QRectF(0, 0, width, height), 1, ImageBudget{}, true);
    for (const QRectF& r : {QRectF(100, 100, 900, 600), QRectF(1200, 300, 1000, 700), QRectF(400, 1200, 1400, 700)}) {
        model.press(r.topLeft(), {});
        model.drag(r.center(), {});
        model.release(r.bottomRight(), {});
        for (int i = 1; i <= 3; ++i) {
            model.press(r.topLeft() + QPointF(100 * i, 80 * i), {});
            model.release(r.topLeft() + QPointF(100 * i, 80 * i), {});
        }
    }
    model.press(QPointF(2400, 1300), {});
    model.drag(QPointF(2800, 1600), {});
    return model;
}

void paintFrame(QImage& target, const QImage& picture, const OverlayModel& model, const QRegion& clip)
{
    QPainter painter(&target);
    painter.setClipRegion(clip);
    for (const QRect& r : clip)
        painter.drawImage(r, picture, r);
    OverlayDrawing::paint(painter, model, {QColor(53, 132, 228), 1});
}

void dragFrameWithDirtyClip(benchmark::State& state)
{
    const QImage picture = frozenPicture();
    QImage target(width, height, QImage::Format_RGB32);
    OverlayModel model = busyModel();
    int step = 0;
    for (auto _ : state) {
        // One drag step of 4 points: the model names what changed.
        const OverlayEffects effects = model.drag(QPointF(2800 + 4 * (step % 100), 1600 + 3 * (step % 100)), {});
        ++step;
        const QRegion clip(effects.dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
        paintFrame(target, picture, model, clip);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(dragFrameWithDirtyClip)->Unit(benchmark::kMillisecond);

void fullRepaint(benchmark::State& state)
{
    const QImage picture = frozenPicture();
    QImage target(width, height, QImage::Format_RGB32);
    OverlayModel model = busyModel();
    const QRegion all(0, 0, width, height);
    for (auto _ : state) {
        paintFrame(target, picture, model, all);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(fullRepaint)->Unit(benchmark::kMillisecond);

} // namespace
