// Speed of text recognition on a drawn 2560×1600 code screen (an editor, a
// log and a terminal with .env lines, 13-pixel glyphs, about 1,200 words):
// the first read (the engines start), warm reads, and the command-line
// engine on the same picture for comparison; the cut of the page into
// segments alone; and the secret step's wait for one area of 40 lines of
// code chosen while the whole screen is still being read (from the choice
// to the findings near it, with the main thread's longest stall meanwhile). Run pinned to two CPUs
// (taskset -c 4-5 build/bench/TextRecognitionBench). Counters: words read
// exactly (drawn words found among the words read), lines, line confidences
// (lowest, median, how many below 0.4), and the peak memory of this process
// (the command line's own for it).
#include "capture/ScreenScan.h"
#include "platform/TesseractTextReader.h"
#include "secrets/SecretScanner.h"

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
#include <vector>

using namespace tolvan;

namespace {

struct Screen {
    QImage image;
    QStringList drawn; // every line drawn
};

Screen codeScreen()
{
    Screen screen;
    screen.image = QImage(2560, 1600, QImage::Format_RGB32);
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
    p.setPen(QColor(212, 212, 212));
    for (int i = 0; i < 90; ++i)
        draw(QPointF(20, 30 + i * 17), code[i % code.size()]);
    p.fillRect(QRect(1300, 0, 2, 1600), QColor(60, 60, 60));
    for (int i = 0; i < 45; ++i)
        draw(QPointF(1320, 30 + i * 17), log[i % log.size()]);
    p.fillRect(QRect(1300, 800, 1260, 800), QColor(12, 12, 12));
    for (int i = 0; i < 45; ++i)
        draw(QPointF(1320, 830 + i * 17), env[i % env.size()]);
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
    static TesseractTextReader reader;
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
    const QImage& image = screen().image;
    const QRect area(10, 30 + 20 * 17 - 14, 1100, 40 * 17);
    const int chooseAfterMs = int(state.range(0));
    double longestStall = 0;
    qsizetype found = 0;
    int wholeDoneFirst = 0;
    for (auto _ : state) {
        auto scan = std::make_shared<ScreenScan>(image.size());
        QFuture<void> reading = QtConcurrent::run([scan, &image] {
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
    ->Arg(0)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly();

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
