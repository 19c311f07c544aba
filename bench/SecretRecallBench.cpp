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
//
// BM_SecretFormats measures the set that is not tuned on its own shapes
// (tests/secrets/SecretFormatScreens.h): one document per file format or
// SDK, in an editor-like view and in a real xterm on private Xvfb screens
// (bench/fixtures/formats/xterm-shots; without xterm and Xvfb only the
// view is measured), at 100 % and 200 % in four themes. Each document and
// theme takes one of the fonts in turn; TOLVAN_FORMATS_FULL=1 draws every
// font in every theme. Counters per half (held: the formats kept out of
// all tuning), font, theme, scale and renderer; the same knobs list and
// filter.
// TOLVAN_RECALL_CACHE=<dir> keeps the terminal's pictures and what was read of
// each picture there, and reads it from there the next time (by the
// picture's pixels, the terminal's by its text and setting): for changing
// the rules, not for measuring the reading.
#include "platform/TesseractTextReader.h"

#include "../tests/secrets/RememberingTextReader.h"
#include "../tests/secrets/SecretFormatScreens.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>

using namespace tolvan;

namespace {

// The reader the recall benches measure through: the machine's, or what it
// read before when TOLVAN_RECALL_CACHE names a folder.
TextReader& recallReader()
{
    static TesseractTextReader reader;
    static const QString folder = qEnvironmentVariable("TOLVAN_RECALL_CACHE");
    if (folder.isEmpty())
        return reader;
    static test::RememberingTextReader remembering(reader, folder);
    return remembering;
}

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
    TextReader& reader = recallReader();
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

// One screen of the format set with the groups it is counted in.
struct FormatShot {
    test::RecallScreen screen;
    bool held = false;
    QStringList groups;
};

QString counterName(QString s)
{
    s.remove(u' ');
    return s;
}

void BM_SecretFormats(benchmark::State& state)
{
    const bool full = qEnvironmentVariableIsSet("TOLVAN_FORMATS_FULL");
    const bool details = qEnvironmentVariableIsSet("TOLVAN_RECALL_DETAILS");
    const QString only = qEnvironmentVariable("TOLVAN_RECALL_ONLY");
    QStringList families;
    for (const QString& f : test::formatFamilies())
        if (test::hasFont(f))
            families << f;
    if (families.isEmpty()) {
        state.SkipWithError("no font of the set is installed (scripts/install-deps)");
        return;
    }
    const QStringList monospace = families.filter(QStringLiteral("Mono")) + families.filter(QStringLiteral("Hack"));
    const QString shots = QStringLiteral(TOLVAN_FORMAT_SHOTS);
    const bool xterm = !QStandardPaths::findExecutable("xterm").isEmpty()
                       && !QStandardPaths::findExecutable("Xvfb").isEmpty() && !monospace.isEmpty();
    QMap<QString, test::RecallCount> by;
    int screens = 0;
    for (auto _ : state) {
        QList<FormatShot> work;
        QTemporaryDir dir;
        // TOLVAN_FORMATS_KEEP=1 keeps the terminal's pictures and the
        // view's (the folder is named on stderr).
        if (qEnvironmentVariableIsSet("TOLVAN_FORMATS_KEEP")) {
            dir.setAutoRemove(false);
            std::fprintf(stderr, "terminal pictures in %s\n", qPrintable(dir.path()));
        }
        QStringList jobs;
        struct Pending {
            QString name;
            test::Document doc;
            QString png;
            bool held;
            QStringList groups;
        };
        QList<Pending> pending;
        const QString cache = qEnvironmentVariable("TOLVAN_RECALL_CACHE");
        QList<std::pair<QString, QString>> toKeep;
        unsigned seed = 65;
        int d = 0;
        test::FakeValues unusedValues(0);
        const int documents = int(test::formatDocuments(unusedValues).size());
        for (int docIndex = 0; docIndex < documents; ++docIndex) {
            for (const int scale : {100, 200})
                for (qsizetype t = 0; t < test::formatThemes().size(); ++t) {
                    const test::FormatTheme& theme = test::formatThemes()[t];
                    test::FakeValues values(seed++);
                    const auto [format, doc] = test::formatDocuments(values)[docIndex];
                    const bool held = test::formatHeldOut(format);
                    const QStringList fonts = full ? families : QStringList{families[(docIndex + t) % families.size()]};
                    for (const QString& family : fonts) {
                        const QString name = QStringLiteral("%1 %2 %3% %4").arg(format, family).arg(scale).arg(theme.name);
                        if (!only.isEmpty() && !name.contains(only))
                            continue;
                        const int firstNumber = 1 + (docIndex * 37) % 200;
                        work.append({test::drawEditor(name, doc, {family, scale, theme, firstNumber}), held,
                                     {"font_" + family, QStringLiteral("theme_") + theme.name,
                                      QStringLiteral("scale_%1").arg(scale), "editor"}});
                    }
                    if (!xterm)
                        continue;
                    const QString term = monospace[(docIndex + t) % monospace.size()];
                    const QString name = QStringLiteral("xterm %1 %2 %3% %4").arg(format, term).arg(scale).arg(theme.name);
                    if (!only.isEmpty() && !name.contains(only))
                        continue;
                    QString plain;
                    for (const QString& line : doc) {
                        for (const QChar c : line)
                            if (c.unicode() > 4)
                                plain += c;
                        plain += u'\n';
                    }
                    plain.chop(1);
                    const QString text = dir.filePath(QStringLiteral("%1.txt").arg(d));
                    const QString png = dir.filePath(QStringLiteral("%1.png").arg(d++));
                    QFile f(text);
                    if (!f.open(QIODevice::WriteOnly) || f.write(plain.toUtf8()) < 0)
                        continue;
                    const int rows = int(test::layOut(doc, [](const QString& r) { return r.size() <= 100; }, false).rows.size());
                    const QStringList job{text, term, QString::number(scale == 100 ? 10 : 20), "100",
                                          QString::number(rows), QColor(theme.background).name(),
                                          QColor(theme.text).name()};
                    // With TOLVAN_RECALL_CACHE the terminal's picture of the
                    // same text in the same setting is taken once.
                    QString kept;
                    if (!cache.isEmpty()) {
                        QCryptographicHash hash(QCryptographicHash::Sha1);
                        hash.addData(plain.toUtf8());
                        hash.addData(job.mid(1).join(u'\t').toUtf8());
                        kept = QDir(cache).filePath(QStringLiteral("xterm-%1.png").arg(QString::fromLatin1(hash.result().toHex())));
                    }
                    if (kept.isEmpty() || !QFile::exists(kept))
                        jobs << (QStringList{png} + job).join(u'\t');
                    else
                        QFile::copy(kept, png);
                    if (!kept.isEmpty())
                        toKeep.append({png, kept});
                    pending.append({name, doc, png, held,
                                    {"font_" + term, QStringLiteral("theme_") + theme.name,
                                     QStringLiteral("scale_%1").arg(scale), "xterm"}});
                }
        }
        if (!jobs.isEmpty()) {
            QFile list(dir.filePath(QStringLiteral("jobs")));
            if (list.open(QIODevice::WriteOnly) && list.write(jobs.join(u'\n').toUtf8()) > 0) {
                list.close();
                QProcess grab;
                grab.setProcessChannelMode(QProcess::ForwardedChannels);
                grab.start(shots, {list.fileName()});
                grab.waitForFinished(-1);
            }
        }
        for (const auto& [png, kept] : std::as_const(toKeep))
            if (!QFile::exists(kept))
                QFile::copy(png, kept);
        if (!pending.isEmpty()) {
            for (const Pending& p : pending) {
                const QImage image(p.png);
                if (image.isNull()) {
                    std::fprintf(stderr, "no terminal picture for %s\n", qPrintable(p.name));
                    continue;
                }
                work.append({test::terminalGridScreen(p.name, p.doc, image, 100, 4), p.held, p.groups});
            }
        }
        if (qEnvironmentVariableIsSet("TOLVAN_FORMATS_KEEP"))
            for (const FormatShot& shot : std::as_const(work))
                if (!shot.screen.name.startsWith(u"xterm"))
                    shot.screen.image.save(dir.filePath(shot.screen.name + QStringLiteral(".png")));
        TextReader& reader = recallReader();
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        const QList<test::RecallCount> counts = QtConcurrent::blockingMapped(
            &pool, work, [&reader](const FormatShot& shot) { return test::measureRecall(shot.screen, reader); });
        for (qsizetype i = 0; i < work.size(); ++i) {
            const QString half = work[i].held ? QStringLiteral("held") : QStringLiteral("tuned");
            by[half] += counts[i];
            for (const QString& g : work[i].groups)
                by[half + "_" + g] += counts[i];
            by[half + "_" + work[i].groups[2] + "_" + work[i].groups.last()] += counts[i];
        }
        screens = int(work.size());
    }
    for (auto it = by.begin(); it != by.end(); ++it) {
        const std::string key = counterName(it.key()).toStdString();
        state.counters["recall_" + key] = it.value().recall();
        state.counters["falsePaint_" + key] = it.value().falsePaint();
        state.counters["standIns_" + key] = it.value().placeholderPaint();
    }
    state.counters["screens"] = screens;
    state.counters["secrets_held"] = by.value("held").secrets;
    state.counters["secrets_tuned"] = by.value("tuned").secrets;
    state.counters["harmless_held"] = by.value("held").harmless;
    state.counters["standIns_count_held"] = by.value("held").placeholders;
    if (details) {
        // =held or =tuned lists that half alone: tuning looks at the tuned
        // half's misses only, or the held-out figures mean nothing.
        const QByteArray listed = qgetenv("TOLVAN_RECALL_DETAILS");
        for (const QString& half : {QStringLiteral("held"), QStringLiteral("tuned")}) {
            if ((listed == "held" || listed == "tuned") && listed != half.toLatin1())
                continue;
            for (const QString& m : by.value(half).missed)
                std::fprintf(stderr, "missed  %s\n", qPrintable(m));
            for (const QString& m : by.value(half).wronglyPainted)
                std::fprintf(stderr, "painted %s\n", qPrintable(m));
        }
    }
}
BENCHMARK(BM_SecretFormats)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
