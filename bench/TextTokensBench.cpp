// The text token estimate over 100 KB of mixed text.
#include "session/TextTokens.h"

#include <benchmark/benchmark.h>

using namespace tolvan;

namespace {

QString mixedText()
{
    const QString piece = QString::fromUtf8(
        "Make the Save button bigger. Сделай кнопку сохранения больше. 保存按钮太小了。 "
        "Order 20260314 costs 1 299,00 € 🙂👍🏽 — done!\n");
    QString text;
    while (text.toUtf8().size() < 100 * 1024)
        text += piece;
    return text;
}

void BM_TextTokensEstimate(benchmark::State& state)
{
    const QString text = mixedText();
    const TextTokens::Rates rates = TextTokens::rates(Agent::claudeCode);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextTokens::estimate(text, rates));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_TextTokensEstimate)->Unit(benchmark::kMicrosecond);

} // namespace
