// Saving a 1280 × 8048 page under the default budget (its overview and its
// parts resized, encoded and written into a session), beside the floor of
// bare WebPEncodeRGBA runs over images of the same sizes.
#include "NoBackend.h"
#include "TextPage.h"
#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "session/OverviewRenderer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <webp/encode.h>

#include <memory>

using namespace tolvan;

namespace {

// Holds the temporary folder, the preferences inside it and a ScreenshotService over NoBackend.
// Members are destroyed in reverse order, so the service goes before the preferences it was given
// by raw pointer, and the folder goes last.
struct Fixture {
    Fixture()
    {
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        prefs->setSaveDirectoryPath(temp.path() + "/shots");
        prefs->setCopyToClipboard(false);
        prefs->setTextFromImage(false);
        service = std::make_unique<ScreenshotService>(std::make_unique<bench::NoBackend>(), prefs.get());
    }
    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ScreenshotService> service;
};

// Built once per process and shared by both benchmarks, so drawing the page is never timed.
const QImage& thePage()
{
    static const QImage image = bench::textPage(1280, 8048);
    return image;
}

void BM_SavePage(benchmark::State& state)
{
    Fixture fixture;
    const CaptureContext context{QStringLiteral("Chromium"), QStringLiteral("Docs"), 2.0, {}, {}};
    for (auto _ : state) {
        // Each iteration saves into a fresh session; starting that session stays outside the
        // timing.
        state.PauseTiming();
        fixture.service->sessions().startNew();
        state.ResumeTiming();
        const std::expected<int, ScreenshotService::Failure> parts =
            fixture.service->savePage(thePage(), {}, context, 2.0, 10, 30);
        // A page of 8048 rows must come back split, so fewer than two parts counts as a failed
        // save.
        if (!parts || *parts < 2)
            state.SkipWithError("the page was not saved in parts");
    }
}
BENCHMARK(BM_SavePage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: the overview and every part at the size the save stores them,
// each encoded once by libwebp at the preset's quality.
void BM_WebPEncodeFloor(benchmark::State& state)
{
    Fixture fixture;
    // Comes from the same default preferences the save reads, so the sizes match what the save
    // stores.
    const ImageBudget budget = ImageBudget::of(*fixture.prefs);
    const QImage& source = thePage();
    std::vector<QImage> images;
    const QList<ScreenshotService::Slice> slices = ScreenshotService::pageSlices(source.width(), source.height(), budget);
    QList<OverviewRenderer::Frame> frames;
    // Frames are in the half-size page's coordinates, numbered from 1; for example, a slice from
    // row 0 to 4000 gives QRectF(0, 0, 640, 2000).
    for (qsizetype k = 0; k < slices.size(); ++k)
        frames.append({QRectF(0, slices[k].top / 2.0, source.width() / 2.0, (slices[k].bottom - slices[k].top) / 2.0),
                       int(k + 1)});
    // The overview is added only when rendering returns an image.
    if (const std::optional<QImage> overview = OverviewRenderer::render(
            source, QSizeF(source.width() / 2.0, source.height() / 2.0), frames, ScreenshotService::pageOverviewEdge))
        images.push_back(*overview);
    for (const ScreenshotService::Slice& slice : slices) {
        const QImage part = source.copy(0, slice.top, source.width(), slice.bottom - slice.top);
        images.push_back(part.scaled(budget.fittedSize(QSizeF(part.size())).toSize(), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation));
    }
    // Converting here keeps the conversion out of the loop, and WebPEncodeRGBA receives four-byte
    // RGBA rows.
    for (QImage& image : images)
        image = image.convertToFormat(QImage::Format_RGBA8888);
    const float quality = float(budget.preset.quality);
    for (auto _ : state) {
        for (const QImage& image : images) {
            // libwebp allocates the output; it is freed after every encode so that memory does not
            // grow across iterations.
            uint8_t* output = nullptr;
            const size_t size = WebPEncodeRGBA(image.constBits(), image.width(), image.height(),
                                               int(image.bytesPerLine()), quality, &output);
            benchmark::DoNotOptimize(size);
            WebPFree(output);
        }
    }
    // The overview, when there is one, plus one image per part.
    state.counters["images"] = double(images.size());
}
BENCHMARK(BM_WebPEncodeFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
