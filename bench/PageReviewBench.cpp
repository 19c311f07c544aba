// Edits along a page: the overview of a long page at Done, beside a bare
// copy of the page in the same run, and the scroll position read at every
// stop from a Chromium tab on an open connection, beside the floor of one
// bare script through ScriptableBrowser::run.
#include "Chromium.h"

#include "page/PageReview.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

constexpr int pageWidth = 1280;
constexpr int pageHeight = 30000;

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A page captured to 6000 pt, then 20 stops 300 pt apart below it to the
// 30,000-row limit: 21 stretches with grey between them.
struct LongReview {
    LongReview()
        : review(PageReview::Browser{ScriptableBrowser{"chromium", "Chromium", 1}, std::nullopt, {}},
                 QRectF(0, 0, pageWidth, 900), PageReview::Info{40000, pageWidth, 900, 0, 1},
                 PageReview::Screen{QRectF(0, 0, pageWidth, 900), QRectF(0, 0, pageWidth, 900), 1})
        , stitched(filled(pageWidth, 6000, Qt::white))
    {
        const QImage frozen = filled(pageWidth, 900, QColor(30, 120, 60));
        for (int i = 0; i < 20; ++i) {
            Captured::Region place;
            place.globalRect = place.localRect = QRectF(100, 200, 300, 80);
            review.add({place}, 6500 + i * 1200, frozen, QSizeF(pageWidth, 900));
        }
    }
    PageReview review;
    QImage stitched;
};

void BM_ReviewOverview(benchmark::State& state)
{
    LongReview r;
    for (auto _ : state) {
        const std::optional<PageReview::Overview> overview = r.review.overview(r.stitched, 1);
        if (!overview || overview->image.height() < 20000)
            state.SkipWithError("no overview");
        benchmark::DoNotOptimize(overview);
    }
}
BENCHMARK(BM_ReviewOverview)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: one copy of a page as large.
void BM_BarePageCopy(benchmark::State& state)
{
    const QImage page = filled(pageWidth, pageHeight, Qt::white);
    for (auto _ : state) {
        QImage copy = page.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_BarePageCopy)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// A Chromium with a debugging port, as a user starts it for edits along a
// page; headless, so that the bench needs no desktop.
bench::Chromium& theBrowser()
{
    static bench::Chromium browser("data:text/html,<title>Review</title><body style='height:9000px'>page</body>",
                                   bench::Chromium::Mode::headless);
    return browser;
}

void BM_ReviewScrollY(benchmark::State& state)
{
    const ScriptableBrowser browser = theBrowser().scriptable();
    PageReview review(PageReview::Browser{browser, std::nullopt,
                                          [browser](const QString& script) { return browser.run(script); }},
                      QRectF(0, 0, 800, 600), PageReview::Info{9000, 800, 600, 0, 1},
                      PageReview::Screen{QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600), 1});
    bench::timeAnswers(state, [&] { return review.scrollY(); });
}
BENCHMARK(BM_ReviewScrollY)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_BareBrowserRun(benchmark::State& state)
{
    const ScriptableBrowser browser = theBrowser().scriptable();
    bench::timeAnswers(state, [&] { return browser.run("String(scrollY)"); });
}
BENCHMARK(BM_BareBrowserRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
