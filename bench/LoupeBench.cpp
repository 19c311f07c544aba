// The loupe following the pointer over a 4K frozen screen at pixel ratio 2:
// sampling, placing and painting it, goal 2 ms, beside a bare unsmoothed
// drawImage of the same 25 × 25 pixels.
#include "overlay/LoupeView.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QWidget>

namespace {

QImage frozen4K()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < image.width(); x += 16)
        painter.fillRect(QRect(x, 0, 8, image.height()), QColor(40 + x % 200, 90, 160));
    return image;
}

void LoupeShowAndPaint(benchmark::State& state)
{
    const QImage frozen = frozen4K();
    QWidget parent;
    parent.resize(1920, 1080);
    tolvan::LoupeView loupe(frozen, 2, &parent);
    QImage target(224, 264, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    int step = 0;
    for (auto _ : state) {
        const QPointF pointer(400 + step % 200, 300 + step % 150);
        ++step;
        loupe.showAt(pointer, QRectF(0, 0, 1920, 1080));
        loupe.render(&target);
    }
}
BENCHMARK(LoupeShowAndPaint)->Unit(benchmark::kMicrosecond);

void BareUnsmoothedDraw(benchmark::State& state)
{
    const QImage frozen = frozen4K();
    QImage target(224, 264, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    int step = 0;
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(0, 0, 112, 112), frozen, QRectF(800 + step % 200, 600, 25, 25));
        ++step;
    }
}
BENCHMARK(BareUnsmoothedDraw)->Unit(benchmark::kMicrosecond);

} // namespace
