// Speed of text recognition on a drawn 2560×1600 code screen (an editor, a
// log and a terminal with .env lines, 13-pixel glyphs, about 1,200 words):
// the first read (the engines start), warm reads, and the command-line
// engine on the same picture for comparison; the cut of the page into
// segments alone; and the secret step's wait for one area of 40 lines of
// code chosen while the whole screen is still being read (from the choice
// to the findings near it, with the main thread's longest stall meanwhile),
// at first sight and for the next shot of a burst (one line typed over:
// parts read before are not read again). The same answer for a whole
// 3840×2160 code screen, and the time to read screens of base64 and of
// 4-pixel text, and how soon the reading of the base64 screen stops once
// the secret step no longer waits for it. For a busy machine run it beside `stress` (the counter
// load1 is the load average then); TOLVAN_BENCH_ENGINES=<n> holds the 4K
// screen's reader to n engines whatever the load, for a reader that does
// not read on more threads when the machine is busy. Run pinned to two CPUs
// (taskset -c 4-5 build/bench/TextRecognitionBench). Counters: words read
// exactly (drawn words found among the words read), lines, line confidences
// (lowest, median, how many below 0.4), and the peak memory of this process
// (the command line's own for it).
#include "capture/ScreenScan.h"
#include "platform/TesseractTextReader.h"
#include "secrets/SecretScanner.h"
#include "support/HostileScreens.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tolvan;

namespace {

struct Screen {
    QImage image;
    QStringList drawn; // every line drawn
};

// An editor on the left, a log at the top right and a terminal with .env
// lines below it, filling `size`; `edit` (above 0) rewrites one line of the
// editor, each number differently, as a user typing between two shots does.
Screen codeScreen(QSize size = QSize(2560, 1600), int edit = 0)
{
    Screen screen;
    screen.image = QImage(size, QImage::Format_RGB32);
    screen.image.fill(QColor(30, 30, 30));
    QPainter p(&screen.image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    p.setFont(font);
    const QStringList code{
        "    const result = await fetchUserProfile(userId, { cache: 'no-store' });",
        "    if (response.status !== 200) throw new Error(`request failed`);",
        "import { useState, useEffect, useCallback } from 'react';",
        "def compute_checksum(path: str, chunk_size: int = 65536) -> str:",
        "SELECT id, email, created_at FROM users WHERE last_login > NOW();",
    };
    const QStringList log{
        "2026-12-12 16:31:35.120 [INFO] capture: request region 120,80 640x480",
        "2026-12-12 16:31:35.342 [ERROR] mailbox: package not posted: timeout",
    };
    const QStringList env{
        "DATABASE_URL=postgres://app:S3cretPassw0rd@db.internal:5432/app",
        "GITHUB_TOKEN=ghp_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ12",
        "STRIPE_KEY=sk_live_51HxYzAbCdEfGhIjKlMnOpQrStUvWxYz0123",
    };
    auto draw = [&](QPointF at, const QString& line) {
        p.drawText(at, line);
        screen.drawn << line;
    };
    const int rows = (size.height() - 60) / 17;
    const int split = size.width() / 2 + 20;
    p.setPen(QColor(212, 212, 212));
    for (int i = 0; i < rows; ++i)
        draw(QPointF(20, 30 + i * 17),
             edit > 0 && i == rows / 2 ? QStringLiteral("    const edited%1 = await saveUserProfile(userId);").arg(edit)
                                   : code[i % code.size()]);
    p.fillRect(QRect(split - 20, 0, 2, size.height()), QColor(60, 60, 60));
    for (int i = 0; i < rows / 2; ++i)
        draw(QPointF(split, 30 + i * 17), log[i % log.size()]);
    const int lower = size.height() / 2;
    p.fillRect(QRect(split - 20, lower, size.width() - split + 20, size.height() - lower), QColor(12, 12, 12));
    for (int i = 0; i < rows / 2; ++i)
        draw(QPointF(split, lower + 30 + i * 17), env[i % env.size()]);
    return screen;
}

const Screen& screen()
{
    static const Screen s = codeScreen();
    return s;
}

QHash<QString, int> wordCounts(const QStringList& lines)
{
    QHash<QString, int> counts;
    for (const QString& line : lines)
        for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
            ++counts[word];
    return counts;
}

// Drawn words that are among the words read, each counted at most as often
// as it was read.
double exactWords(const QStringList& read)
{
    const QHash<QString, int> drawn = wordCounts(screen().drawn);
    const QHash<QString, int> got = wordCounts(read);
    int exact = 0;
    for (auto it = drawn.begin(); it != drawn.end(); ++it)
        exact += std::min(it.value(), got.value(it.key()));
    return exact;
}

double drawnWords()
{
    double n = 0;
    for (int count : wordCounts(screen().drawn))
        n += count;
    return n;
}

double peakMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}
double maximum(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

double loadAverage()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

void report(benchmark::State& state, const SecretScanner::Reading& lines)
{
    QStringList raws;
    std::vector<float> confidences;
    if (lines)
        for (const OCRLine& l : *lines) {
            raws << l.raw;
            confidences.push_back(l.confidence);
        }
    // Line confidences against the cut the picture text applies (0.4).
    if (!confidences.empty()) {
        std::sort(confidences.begin(), confidences.end());
        state.counters["confMin"] = confidences.front();
        state.counters["confMedian"] = confidences[confidences.size() / 2];
        state.counters["belowCut"] = double(std::count_if(confidences.begin(), confidences.end(),
                                                          [](float c) { return c < 0.4f; }));
    }
    state.counters["lines"] = lines ? double(lines->size()) : -1;
    state.counters["words"] = drawnWords();
    state.counters["exact"] = exactWords(raws);
    state.counters["peakMiB"] = peakMiB(RUSAGE_SELF);
}

void BM_RecognizeCold(benchmark::State& state)
{
    SecretScanner::Reading lines;
    for (auto _ : state) {
        TesseractTextReader reader;
        lines = SecretScanner::recognize(screen().image, {"en-US"}, reader);
        benchmark::DoNotOptimize(lines);
    }
    report(state, lines);
}
BENCHMARK(BM_RecognizeCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecognizeWarm(benchmark::State& state)
{
    // Warm engines, but every part read: the first sight of a screen.
    static TesseractTextReader reader;
    reader.setKeepsLines(false);
    static const bool started = SecretScanner::recognize(screen().image, {"en-US"}, reader).has_value();
    if (!started) {
        state.SkipWithError("the recognizer is unavailable");
        return;
    }
    SecretScanner::Reading lines;
    for (auto _ : state) {
        lines = SecretScanner::recognize(screen().image, {"en-US"}, reader);
        benchmark::DoNotOptimize(lines);
    }
    report(state, lines);
}
BENCHMARK(BM_RecognizeWarm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly();

void BM_Segmentation(benchmark::State& state)
{
    const QImage grey = screen().image.convertToFormat(QImage::Format_Grayscale8);
    qsizetype segments = 0;
    for (auto _ : state) {
        const QList<TesseractTextReader::Segment> found = TesseractTextReader::inkSegments(grey);
        segments = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["segments"] = double(segments);
}
BENCHMARK(BM_Segmentation)->Unit(benchmark::kMillisecond);

// Return pressed `range(0)` ms after the freeze, over lines 20 to 59 of the
// editor: the time until the findings near the area are known. Beside it,
// the whole reading of the same screen (BM_RecognizeWarm) in the same run.
void BM_SecretStepNearArea(benchmark::State& state)
{
    static TesseractTextReader reader;
    static const bool started = SecretScanner::recognize(screen().image, {"en-US"}, reader).has_value();
    if (!started) {
        state.SkipWithError("the recognizer is unavailable");
        return;
    }
    // range(1): 0 the first sight of the screen; 1 the next shot of it in
    // a burst, one line of the editor typed over since.
    const bool again = state.range(1) != 0;
    static int edits = 0;
    reader.setKeepsLines(again);
    const QRect area(10, 30 + 20 * 17 - 14, 1100, 40 * 17);
    const int chooseAfterMs = int(state.range(0));
    double longestStall = 0;
    qsizetype found = 0;
    int wholeDoneFirst = 0;
    for (auto _ : state) {
        const QImage image = again ? codeScreen(QSize(2560, 1600), ++edits).image : screen().image;
        if (again) // the shot before: the same screen before the edit
            (void)SecretScanner::recognize(screen().image, {"en-US"}, reader);
        auto scan = std::make_shared<ScreenScan>(image.size());
        QFuture<void> reading = QtConcurrent::run([scan, image] {
            const SecretScanner::Reading lines =
                SecretScanner::recognize(image, {"en-US"}, reader, &scan->focus());
            scan->wholeScanned(lines ? Captured::SecretScan(SecretScanner::findings(*lines, image.size()))
                                     : Captured::SecretScan(std::unexpected(lines.error())));
        });
        QThread::msleep(ulong(chooseAfterMs));
        // The main thread keeps a 1 ms timer while it waits, as the
        // program's event loop would; its longest gap is the stall.
        QElapsedTimer since;
        since.start();
        qint64 last = 0;
        double stall = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, double(since.elapsed() - last));
            last = since.elapsed();
        });
        tick.start(1);
        QElapsedTimer answered;
        answered.start();
        QFuture<Captured::SecretScan> near = scan->near(area);
        // Asleep between events (the tick wakes it every millisecond): a
        // loop that spun would take one of the two cores from the reading.
        while (!near.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(answered.nsecsElapsed()) / 1e9);
        tick.stop();
        longestStall = std::max(longestStall, stall);
        if (reading.isFinished())
            ++wholeDoneFirst;
        found = near.result() ? near.result()->size() : -1;
        reading.waitForFinished();
    }
    state.counters["findings"] = double(found);
    state.counters["mainStallMs"] = longestStall;
    state.counters["wholeDoneFirst"] = wholeDoneFirst;
}
BENCHMARK(BM_SecretStepNearArea)
    ->ArgNames({"afterMs", "again"})
    ->Args({0, 0})
    ->Args({500, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly();

// The secret step's answer for one area of the whole 3840×2160 code screen,
// chosen at once: the whole screen's reading and scan, from the freeze.
// range(0): 0 the first sight of the screen; 1 the next shot of it in a
// burst, one line typed over since. The machine's load average is given
// beside it (load1); run it beside `stress` for a busy machine. Beside the
// time: how many rounds were answered within the secret step's 6-s wait,
// and how far the reading had come in those that were not.
void BM_WholeScreen4K(benchmark::State& state)
{
    // The secret step's wait for the scan in build mode.
    constexpr qint64 secretWaitMs = 6000;
    static TesseractTextReader reader(qEnvironmentVariableIntValue("TOLVAN_BENCH_ENGINES"));
    static const Screen before = codeScreen(QSize(3840, 2160));
    static int edits = 0;
    const bool again = state.range(0) != 0;
    static const bool started = SecretScanner::recognize(before.image, {"en-US"}, reader).has_value();
    if (!started) {
        state.SkipWithError("the recognizer is unavailable");
        return;
    }
    qsizetype found = 0;
    int answeredInWait = 0;
    std::vector<double> readAtWait;
    for (auto _ : state) {
        reader.setKeepsLines(again);
        const QImage image = again ? codeScreen(QSize(3840, 2160), ++edits).image : before.image;
        if (again)
            (void)SecretScanner::recognize(before.image, {"en-US"}, reader);
        QElapsedTimer clock;
        clock.start();
        auto scan = std::make_shared<ScreenScan>(image.size());
        QFuture<void> reading = QtConcurrent::run([scan, image] {
            const SecretScanner::Reading lines = SecretScanner::recognize(image, {"en-US"}, reader, &scan->focus());
            scan->wholeScanned(lines ? Captured::SecretScan(SecretScanner::findings(*lines, image.size()))
                                     : Captured::SecretScan(std::unexpected(lines.error())));
        });
        QFuture<Captured::SecretScan> near = scan->near(image.rect());
        // Where the reading stands when the secret step's wait runs out.
        while (!near.isFinished() && clock.elapsed() < secretWaitMs)
            QThread::msleep(5);
        if (near.isFinished()) {
            ++answeredInWait;
        } else {
            const ReadFocus::Progress progress = scan->focus().progress();
            readAtWait.push_back(progress.total > 0 ? double(progress.read) / double(progress.total) : 0);
        }
        near.waitForFinished();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        found = near.result() ? near.result()->size() : -1;
        reading.waitForFinished();
    }
    state.counters["findings"] = double(found);
    state.counters["answeredInWait"] = answeredInWait;
    // Of the parts of the screen, the share read when the wait ran out (the
    // least of the rounds that ran out; 1 when none did).
    state.counters["readAtWait"] = readAtWait.empty() ? 1.0 : minimum(readAtWait);
    state.counters["load1"] = loadAverage();
    state.counters["engines"] = reader.engineCount();
    state.counters["peakMiB"] = peakMiB(RUSAGE_SELF);
}
BENCHMARK(BM_WholeScreen4K)
    ->ArgName("again")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly();

// Screens a reader must not choke on, 3840×2160, read whole with the scan:
// base64 from edge to edge (range 0) and text 4 pixels high (range 1). They
// must end well inside the secret step's 6-s wait.
void BM_HostileScreen(benchmark::State& state)
{
    static TesseractTextReader reader;
    reader.setKeepsLines(false);
    const QImage image = state.range(0) == 0 ? test::base64Screen(QSize(3840, 2160)) : test::tinyTextScreen(QSize(3840, 2160));
    qsizetype lines = 0;
    for (auto _ : state) {
        const SecretScanner::Reading read = SecretScanner::recognize(image, {"en-US"}, reader);
        if (read)
            benchmark::DoNotOptimize(SecretScanner::findings(*read, image.size()));
        lines = read ? read->size() : -1;
    }
    state.counters["lines"] = double(lines);
    state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_HostileScreen)->ArgName("tiny")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The 4K base64 screen of a shot the secret step gave up on: its wait (here
// 1 s, the step's is 6 s) ran out while the screen was still being read.
// Range 1: the step then tells the reading that no one waits for it (as
// the program does); range 0: the reading goes on to its end, as it did
// before. Counters: from the end of the wait to the end of the reading,
// the time (afterMs), the processor time of the process (afterCpuS) and the
// parts read (partsAfter); the parts of the screen (parts).
void BM_AbandonedHostileScreen(benchmark::State& state)
{
    static TesseractTextReader reader;
    reader.setKeepsLines(false);
    const QImage image = test::base64Screen(QSize(3840, 2160));
    const bool abandoned = state.range(0) == 1;
    double afterMs = 0;
    double afterCpu = 0;
    qint64 partsAfter = 0;
    qint64 parts = 0;
    for (auto _ : state) {
        ScreenScan scan(image.size());
        QFuture<SecretScanner::Reading> reading = QtConcurrent::run(
            [&] { return SecretScanner::recognize(image, {"en-US"}, reader, &scan.focus()); });
        QThread::msleep(1000);
        const qint64 readAtTheWait = reader.engineReads();
        const double cpuAtTheWait = processorSeconds();
        QElapsedTimer since;
        since.start();
        if (abandoned)
            scan.focus().abandon();
        reading.waitForFinished();
        afterMs = double(since.nsecsElapsed()) / 1e6;
        afterCpu = processorSeconds() - cpuAtTheWait;
        partsAfter = reader.engineReads() - readAtTheWait;
        parts = scan.focus().progress().total;
    }
    state.counters["afterMs"] = afterMs;
    state.counters["afterCpuS"] = afterCpu;
    state.counters["partsAfter"] = double(partsAfter);
    state.counters["parts"] = double(parts);
    state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_AbandonedHostileScreen)->ArgName("abandoned")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The command-line engine, one thread, automatic layout, the same picture.
void BM_CommandLine(benchmark::State& state)
{
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QTemporaryDir dir;
    if (tesseract.isEmpty() || !dir.isValid()) {
        state.SkipWithError("no tesseract command (scripts/install-deps installs it)");
        return;
    }
    const QString png = dir.filePath(QStringLiteral("screen.png"));
    screen().image.save(png);
    QString out;
    for (auto _ : state) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.start(tesseract, {png, QStringLiteral("stdout")});
        run.waitForFinished(120000);
        out = QString::fromUtf8(run.readAllStandardOutput());
    }
    state.counters["words"] = drawnWords();
    state.counters["exact"] = exactWords(out.split(u'\n'));
    state.counters["peakMiB"] = peakMiB(RUSAGE_CHILDREN);
}
BENCHMARK(BM_CommandLine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
