// Burning 20 mixed marks, each with an arrow, into a 2560×1600 area picture.
#include "session/MarkRenderer.h"

#include "GradientPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>

using namespace tolvan;

namespace {

QImage areaPicture()
{
    return bench::gradientPicture({2560, 1600}, QColor(240, 240, 245), QColor(60, 90, 160));
}

// Marks in points of a 1280×800 area: boxes, ovals, lines and points, five
// of each, every badge far enough from its shape to get an arrow.
QList<AreaMark> mixedMarks()
{
    QList<AreaMark> marks;
    for (int i = 0; i < 5; ++i) {
        const double x = 60 + i * 240;
        AreaMark box(marks.size() + 1, AreaMark::Shape::box({x, 60, 150, 90}));
        box.badge = {x - 30, 200};
        marks.append(box);

        AreaMark oval(marks.size() + 1, AreaMark::Shape::oval({x, 260, 140, 80}));
        oval.badge = {x + 180, 240};
        marks.append(oval);

        QList<QPointF> points;
        for (int k = 0; k <= 40; ++k)
            points.append({x + k * 4, 450 + 20 * std::sin(k / 4.0)});
        AreaMark line(marks.size() + 1, AreaMark::Shape::line(points));
        line.badge = {x + 80, 540};
        marks.append(line);

        AreaMark point(marks.size() + 1, AreaMark::Shape::point());
        point.badge = {x + 20, 620};
        point.tip = QPointF(x + 120, 720);
        marks.append(point);
    }
    return marks;
}

void BM_MarkRenderer20Marks(benchmark::State& state)
{
    const QImage image = areaPicture();
    const QList<AreaMark> marks = mixedMarks();
    for (int i = 0; i < marks.size(); ++i) {
        if (!marks[i].arrowTip())
            state.SkipWithError("a mark without an arrow");
    }
    for (auto _ : state) {
        QImage marked = MarkRenderer::render(marks, image, 2, 1);
        benchmark::DoNotOptimize(marked.constBits());
    }
}
BENCHMARK(BM_MarkRenderer20Marks)->Unit(benchmark::kMillisecond);

} // namespace
