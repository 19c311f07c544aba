// The chat copy of a shot of four 1280×800 areas (three marks and a note
// each) under the whole-screen overview, captions on the picture: drawn,
// scaled to the chat budget, encoded as PNG and put on the clipboard. Beside
// it, the bare PNG encode of a picture of the same size, the floor of the
// copy.
#include "GradientPicture.h"
#include "MarkedArea.h"
#include "NoBackend.h"

#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "session/OverviewRenderer.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

using namespace tolvan;

namespace {

Captured fourAreas()
{
    Captured captured;
    captured.frozen = bench::gradientPicture({2560, 1600}, QColor(245, 245, 250), QColor(40, 50, 90));
    captured.screenSize = QSizeF(1280, 800);
    captured.scale = 2;
    const QRectF rects[] = {{0, 0, 640, 400}, {640, 0, 640, 400}, {0, 400, 640, 400}, {640, 400, 640, 400}};
    for (const QRectF& rect : rects) {
        Captured::Region region;
        region.localRect = rect;
        region.globalRect = rect;
        region.image = captured.frozen.copy(QRectF(rect.topLeft() * 2, rect.size() * 2).toRect());
        region.marks = bench::threeMarks();
        region.note = bench::twoLineNote();
        captured.regions.append(region);
    }
    return captured;
}

struct Fixture {
    Fixture()
    {
        prefs = std::make_unique<Preferences>(temp.path() + "/settings.ini");
        prefs->setSaveDirectoryPath(temp.path() + "/shots");
        prefs->setAgentRaw(QStringLiteral("chat"));
        prefs->setChatOutputRaw(QStringLiteral("textOnImage"));
        prefs->setChatOverview(true);
        service = std::make_unique<ScreenshotService>(std::make_unique<bench::NoBackend>(), prefs.get());
    }
    QTemporaryDir temp;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ScreenshotService> service;
};

void BM_ChatCopy4Areas(benchmark::State& state)
{
    Fixture fixture;
    const Captured captured = fourAreas();
    for (auto _ : state) {
        const std::expected<bool, ImagePipeline::Error> copied =
            fixture.service->copyForChat(captured, ChatOutput::textOnImage);
        if (!copied || !*copied)
            state.SkipWithError("not copied");
    }
}
BENCHMARK(BM_ChatCopy4Areas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePngOfTheChatPicture(benchmark::State& state)
{
    // The size the copy encodes: the composed picture scaled to the budget.
    const Captured captured = fourAreas();
    QList<ChatPicture::Block> blocks;
    for (const Captured::Region& region : captured.regions)
        blocks.append({region.image, region.marks, 2, region.note.trimmed(), std::nullopt});
    QList<OverviewRenderer::Frame> frames;
    for (qsizetype i = 0; i < captured.regions.size(); ++i)
        frames.append({captured.regions[i].localRect, int(i + 1)});
    const std::optional<QImage> overview = OverviewRenderer::render(
        captured.frozen, captured.screenSize, frames, ScreenshotService::chatOverviewEdge(captured.screenSize));
    const ImageBudget budget{Agent::chat, Preset::chat()};
    const std::optional<QImage> composed = ChatPicture::render(blocks, overview, std::nullopt, true, budget);
    const std::expected<QImage, ImagePipeline::Error> sized = composed
        ? ImagePipeline().resize(*composed, budget)
        : std::unexpected(ImagePipeline::Error{ImagePipeline::Failure::decodeFailed});
    if (!sized) {
        state.SkipWithError("no picture");
        return;
    }
    state.SetLabel(QStringLiteral("%1×%2").arg(sized->width()).arg(sized->height()).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(ImagePipeline::encode(*sized, ImageFormat::png, 100));
}
BENCHMARK(BM_BarePngOfTheChatPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
