// A chat picture of four areas (1280×800, three marks and a two-line note
// each) under a 1400-wide overview, with captions, for the chat budget.
#include "session/ChatPicture.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace tolvan;

namespace {

QImage picture(int width, int height, const QColor& from, const QColor& to)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    return image;
}

void BM_ChatPicture4Areas(benchmark::State& state)
{
    QList<ChatPicture::Block> blocks;
    for (int i = 0; i < 4; ++i) {
        ChatPicture::Block block;
        block.image = picture(1280, 800, QColor(250, 250, 250), QColor(60 + 40 * i, 90, 160));
        block.pointScale = 2; // a 640×400-point area on a double-density screen
        AreaMark box(1, AreaMark::Shape::box({40, 40, 200, 120}));
        box.badge = {300, 200};
        AreaMark oval(2, AreaMark::Shape::oval({300, 60, 160, 90}));
        AreaMark point(3, AreaMark::Shape::point());
        point.badge = {100, 300};
        point.tip = QPointF(200, 360);
        block.marks = {box, oval, point};
        block.note = QStringLiteral("Make the header stick to the top when scrolling.\n"
                                    "And give the search field a clearer border, it is hard to see.");
        blocks.append(block);
    }
    const QImage overview = picture(1400, 875, QColor(240, 240, 245), QColor(30, 30, 60));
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
