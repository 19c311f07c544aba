// How many secrets the whole chain hides on screen-like pictures, and how
// many harmless values it paints: fake credentials in their published
// shapes beside hashes, UUIDs, references and public ids, drawn in several
// fonts at 100 % and 200 % in light and dark themes, then recognized,
// scanned and painted. The screens are split into a tuning half and a
// held-out half by a fixed seed. Counters: recall, false paints and painted
// stand-ins per half, scale and theme, and overall.
// Beside the drawn screens, the terminal's: the documents as a real
// terminal showed them at both scales in both themes, kept in
// bench/fixtures/terminal (counters *_xterm_*). TOLVAN_RECALL_WRITE_DOCS=<dir>
// writes the documents those pictures are made from and runs nothing else
// (see make-fixtures there).
// TOLVAN_RECALL_DETAILS=1 lists what was missed; =held lists the held-out
// half only; TOLVAN_RECALL_LINES=<start of a screen's name> lists the
// lines read on those screens; TOLVAN_RECALL_ONLY=<part of a screen's name>
// measures only the screens whose names hold it.
#include "platform/TesseractTextReader.h"

#include "../tests/secrets/SecretRecallScreens.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdio>

using namespace tolvan;

namespace {

// The documents of the terminal's screens, each with values of its own.
bool writeTerminalDocuments(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return false;
    test::FakeValues values(4242);
    for (const auto& [name, doc] : test::recallDocuments(values) + test::widenedDocuments(values)) {
        QFile file(QDir(dir).filePath(name + QStringLiteral(".marked")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(doc.join(u'\n').toUtf8()) < 0)
            return false;
    }
    return true;
}

void BM_SecretRecall(benchmark::State& state)
{
    if (const QString dir = qEnvironmentVariable("TOLVAN_RECALL_WRITE_DOCS"); !dir.isEmpty()) {
        state.SkipWithError(writeTerminalDocuments(dir) ? "documents written" : "documents not written");
        return;
    }
    static TesseractTextReader reader;
    const QStringList families{"DejaVu Sans Mono", "Nimbus Mono PS", "DejaVu Sans", "Nimbus Sans", "DejaVu Serif"};
    const bool details = qEnvironmentVariableIsSet("TOLVAN_RECALL_DETAILS");
    const QString only = qEnvironmentVariable("TOLVAN_RECALL_ONLY");
    const auto chosen = [&only](const QString& name) { return only.isEmpty() || name.contains(only); };
    QMap<QString, test::RecallCount> by;
    test::RecallCount all;
    test::RecallCount heldAll;
    test::RecallCount tunedAll;
    test::RecallCount xterm;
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
                    for (const auto& [name, doc] : test::recallDocuments(values) + test::widenedDocuments(values)) {
                        const test::RecallScreen screen = test::drawDocument(
                            QStringLiteral("%1 %2 %3% %4").arg(name, family).arg(scale).arg(dark ? "dark" : "light"),
                            doc, style);
                        if (!chosen(screen.name))
                            continue;
                        const bool held = test::heldOut(screen.name);
                        const test::RecallCount count = test::measureRecall(screen, reader);
                        const QString theme = QStringLiteral("%1_%2").arg(scale).arg(dark ? "dark" : "light");
                        by[QString::fromUtf16(held ? u"held_" : u"tuned_") + theme] += count;
                        (held ? heldAll : tunedAll) += count;
                        all += count;
                    }
                }
        }
        const QString fixtures = QStringLiteral(TOLVAN_TERMINAL_FIXTURES);
        for (const QString& name : test::terminalDocuments(fixtures))
            for (const int scale : {100, 200})
                for (const bool dark : {false, true}) {
                    const auto screen = test::terminalScreen(fixtures, name, scale, dark);
                    if (!screen || !chosen(screen->name))
                        continue;
                    const bool held = test::heldOut(screen->name);
                    const test::RecallCount count = test::measureRecall(*screen, reader);
                    const QString theme = QStringLiteral("%1_%2").arg(scale).arg(dark ? "dark" : "light");
                    by[QString::fromUtf16(held ? u"held_" : u"tuned_") + theme] += count;
                    by[QStringLiteral("xterm_") + theme] += count;
                    xterm += count;
                    (held ? heldAll : tunedAll) += count;
                    all += count;
                }
    }
    for (auto it = by.begin(); it != by.end(); ++it) {
        state.counters["recall_" + it.key().toStdString()] = it.value().recall();
        state.counters["falsePaint_" + it.key().toStdString()] = it.value().falsePaint();
        state.counters["standIns_" + it.key().toStdString()] = it.value().placeholderPaint();
    }
    state.counters["recall_held"] = heldAll.recall();
    state.counters["falsePaint_held"] = heldAll.falsePaint();
    state.counters["standIns_held"] = heldAll.placeholderPaint();
    state.counters["recall_xterm"] = xterm.recall();
    state.counters["falsePaint_xterm"] = xterm.falsePaint();
    state.counters["standIns_xterm"] = xterm.placeholderPaint();
    state.counters["recall_tuned"] = tunedAll.recall();
    state.counters["falsePaint_tuned"] = tunedAll.falsePaint();
    state.counters["standIns_tuned"] = tunedAll.placeholderPaint();
    state.counters["recall"] = all.recall();
    state.counters["falsePaint"] = all.falsePaint();
    state.counters["secrets"] = all.secrets;
    state.counters["harmless"] = all.harmless;
    state.counters["standIns"] = all.placeholders;
    state.counters["standInsPainted"] = all.placeholderPaint();
    state.counters["fonts"] = fonts;
    state.counters["unread"] = all.unread;
    if (details) {
        const test::RecallCount& listed = qgetenv("TOLVAN_RECALL_DETAILS") == "held" ? heldAll : all;
        for (const QString& m : listed.missed)
            std::fprintf(stderr, "missed  %s\n", qPrintable(m));
        for (const QString& m : listed.wronglyPainted)
            std::fprintf(stderr, "painted %s\n", qPrintable(m));
    }
}
BENCHMARK(BM_SecretRecall)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
