// A chat picture of four areas (1280×800, three marks and a two-line note
// each) under a 1400-wide overview, with captions, for the chat budget.
#include "GradientPicture.h"
#include "MarkedArea.h"
#include "session/ChatPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>

using namespace tolvan;

namespace {

void BM_ChatPicture4Areas(benchmark::State& state)
{
    QList<ChatPicture::Block> blocks;
    for (int i = 0; i < 4; ++i) {
        ChatPicture::Block block;
        block.image = bench::gradientPicture({1280, 800}, QColor(250, 250, 250), QColor(60 + 40 * i, 90, 160));
        block.pointScale = 2; // a 640×400-point area on a double-density screen
        block.marks = bench::threeMarks();
        block.note = bench::twoLineNote();
        blocks.append(block);
    }
    const QImage overview = bench::gradientPicture({1400, 875}, QColor(240, 240, 245), QColor(30, 30, 60));
    const ImageBudget budget{Agent::chat, Preset::chat()};
    for (auto _ : state) {
        auto composed = ChatPicture::render(blocks, overview, std::nullopt, true, budget);
        if (!composed)
            state.SkipWithError("no picture");
        benchmark::DoNotOptimize(composed);
    }
}
BENCHMARK(BM_ChatPicture4Areas)->Unit(benchmark::kMillisecond);

} // namespace
