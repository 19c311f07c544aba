// The share picture is painted, encoded and written on the main thread each
// time the statistics page redraws (on show, on a period change, on every
// counted shot while the page is open), so the whole render must stay within
// 120 ms. Beside it, a bare PNG encode of the same 2400 × 1260 picture shows
// how much of that the encoder alone takes.
#include "stats/StatsCard.h"
#include "ui/Symbols.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageWriter>

using tolvan::StatsCard;
using tolvan::StatsStore;
namespace Symbols = tolvan::Symbols;

namespace {

// The program's sign the card shows where the desktop has no icon for it.
QImage appSign()
{
    return Symbols::glyph(QStringLiteral("viewfinder"), StatsCard::iconSide, Qt::white, StatsCard::scale);
}

const StatsStore::Totals busyMonth{.shots = 1840,
                                   .areas = 3120,
                                   .chars = 96500,
                                   .tokensSaved = 2'450'000,
                                   .secrets = 12,
                                   .series = 310,
                                   .edits = 27,
                                   .seconds = 61'234};

void BM_StatsCardRender(benchmark::State& state)
{
    for (auto _ : state) {
        auto picture = StatsCard::render(busyMonth, StatsStore::Period::month, appSign());
        if (!picture)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_StatsCardRender)->Unit(benchmark::kMillisecond);

void BM_StatsCardPaintOnly(benchmark::State& state)
{
    for (auto _ : state) {
        QImage image = StatsCard::paint(busyMonth, StatsStore::Period::month, appSign());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_StatsCardPaintOnly)->Unit(benchmark::kMillisecond);

void BM_BarePngEncode(benchmark::State& state)
{
    const QImage image = StatsCard::paint(busyMonth, StatsStore::Period::month, appSign());
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_BarePngEncode)->Unit(benchmark::kMillisecond);

} // namespace
