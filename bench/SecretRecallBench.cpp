// How many secrets the whole chain hides on screen-like pictures, and how
// many harmless values it paints: fake credentials in their published
// shapes beside hashes, UUIDs, references and public ids, drawn in several
// fonts at 100 % and 200 % in light and dark themes, then recognized,
// scanned and painted. Counters: recall and false paints per scale and
// theme, and overall. TOLVAN_RECALL_DETAILS=1 lists what was missed.
#include "platform/TesseractTextReader.h"

#include "../tests/secrets/SecretRecallScreens.h"

#include <benchmark/benchmark.h>

#include <QMap>

#include <cstdio>

using namespace tolvan;

namespace {

void BM_SecretRecall(benchmark::State& state)
{
    static TesseractTextReader reader;
    const QStringList families{"DejaVu Sans Mono", "Nimbus Mono PS", "DejaVu Sans", "Nimbus Sans", "DejaVu Serif"};
    const bool details = qEnvironmentVariableIsSet("TOLVAN_RECALL_DETAILS");
    QMap<QString, test::RecallCount> by;
    test::RecallCount all;
    int fonts = 0;
    for (auto _ : state) {
        unsigned seed = 1;
        for (const QString& family : families) {
            if (!test::hasFont(family))
                continue;
            ++fonts;
            for (const int scale : {100, 200})
                for (const bool dark : {false, true}) {
                    test::FakeValues values(seed++);
                    const test::RecallStyle style{family, 13 * scale / 100, dark};
                    for (const auto& [name, doc] : test::recallDocuments(values)) {
                        const test::RecallScreen screen = test::drawDocument(
                            QStringLiteral("%1 %2 %3% %4").arg(name, family).arg(scale).arg(dark ? "dark" : "light"),
                            doc, style);
                        const test::RecallCount count = test::measureRecall(screen, reader);
                        by[QStringLiteral("%1_%2").arg(scale).arg(dark ? "dark" : "light")] += count;
                        all += count;
                    }
                }
        }
    }
    for (auto it = by.begin(); it != by.end(); ++it) {
        state.counters["recall_" + it.key().toStdString()] = it.value().recall();
        state.counters["falsePaint_" + it.key().toStdString()] = it.value().falsePaint();
    }
    state.counters["recall"] = all.recall();
    state.counters["falsePaint"] = all.falsePaint();
    state.counters["secrets"] = all.secrets;
    state.counters["harmless"] = all.harmless;
    state.counters["fonts"] = fonts;
    state.counters["unread"] = all.unread;
    if (details) {
        for (const QString& m : all.missed)
            std::fprintf(stderr, "missed  %s\n", qPrintable(m));
        for (const QString& m : all.wronglyPainted)
            std::fprintf(stderr, "painted %s\n", qPrintable(m));
    }
}
BENCHMARK(BM_SecretRecall)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
