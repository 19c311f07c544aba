// The picture of an image viewer found in a 4K window: goal 20 ms.
#include "overlay/ViewerContent.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {

void ViewerContentFind4K(benchmark::State& state)
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(20, 20, 20));
    QPainter painter(&image);
    painter.fillRect(QRect(1200, 500, 1600, 1100), QColor(230, 200, 160));
    painter.end();
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvan::ViewerContent::find(image, QRectF(0, 0, 3840, 2160), {2000, 1000}));
}
BENCHMARK(ViewerContentFind4K)->Unit(benchmark::kMillisecond);

} // namespace
