// Freezing a 3840×2160 screen at 24 bits through shared memory (warm: the
// grabber's kept segment; first: a new one), beside a plain copy of the same
// 33 MB in the same run (the floor any freeze pays): into a fresh buffer,
// and warm, into a buffer kept from the copy before.
// The benchmark starts a private Xvfb of that size itself.
#include "platform/X11ScreenGrabber.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

using namespace tolvan;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;

// A private display of the benchmark's size, for the life of the run.
class BigDisplay {
public:
    BigDisplay()
    {
        for (int n = 140; n < 200; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_name = QStringLiteral(":%1").arg(n).toUtf8();
            m_server.start(QStringLiteral("Xvfb"), {QString::fromUtf8(m_name), QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("%1x%2x24").arg(width).arg(height),
                                                     QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                     QStringLiteral("-noreset")});
            if (!m_server.waitForStarted(5000))
                return;
            for (int wait = 0; wait < 100 && m_server.state() == QProcess::Running; ++wait) {
                // Answering, not merely listening: the socket comes first.
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
                    && X11ScreenGrabber(m_name, false).desktopSize() == QSize(width, height))
                    return;
                QThread::msleep(50);
            }
            m_server.kill();
            m_server.waitForFinished(3000);
        }
        m_name.clear();
    }
    ~BigDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
        }
    }
    QByteArray name() const { return m_name; }

private:
    QProcess m_server;
    QByteArray m_name;
};

BigDisplay& display()
{
    static BigDisplay big;
    return big;
}

void freezeBySharedMemory(benchmark::State& state)
{
    if (display().name().isEmpty()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    const auto grabber = std::make_unique<X11ScreenGrabber>(display().name(), true);
    if (!grabber->usesSharedMemory()) {
        state.SkipWithError("the display offers no shared memory");
        return;
    }
    const QRect whole(0, 0, width, height);
    if (!grabber->grab(whole)) { // the segment is made on the first grab
        state.SkipWithError("grab failed");
        return;
    }
    for (auto _ : state) {
        std::expected<QImage, ScreenGrabber::Error> image = grabber->grab(whole);
        benchmark::DoNotOptimize(image);
    }
    state.SetBytesProcessed(state.iterations() * qint64(width) * height * 4);
}
BENCHMARK(freezeBySharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first freeze of a grabber: its segment is new, and the server faults
// in every page it writes. The app pays this once, at start-up, off the main
// thread.
void firstFreeze(benchmark::State& state)
{
    if (display().name().isEmpty()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    const QRect whole(0, 0, width, height);
    for (auto _ : state) {
        state.PauseTiming();
        auto grabber = std::make_unique<X11ScreenGrabber>(display().name(), true);
        grabber->desktopSize(); // connected before the clock runs
        state.ResumeTiming();
        std::expected<QImage, ScreenGrabber::Error> image = grabber->grab(whole);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(firstFreeze)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A freeze while the last shot's picture is still held (its save, or the
// reading of its text, still runs): two pictures alive at once, as in a
// burst of shots. The grabber keeps a segment for each, so from the second
// burst on this costs what a warm freeze does, not a new segment.
void freezeWhileTheLastIsHeld(benchmark::State& state)
{
    if (display().name().isEmpty()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    const auto grabber = std::make_unique<X11ScreenGrabber>(display().name(), true);
    const QRect whole(0, 0, width, height);
    for (auto _ : state) {
        state.PauseTiming();
        std::expected<QImage, ScreenGrabber::Error> last = grabber->grab(whole);
        state.ResumeTiming();
        std::expected<QImage, ScreenGrabber::Error> next = grabber->grab(whole);
        benchmark::DoNotOptimize(next);
        state.PauseTiming();
        last = std::unexpected(ScreenGrabber::Error{});
        next = std::unexpected(ScreenGrabber::Error{});
        state.ResumeTiming();
    }
}
BENCHMARK(freezeWhileTheLastIsHeld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same bytes copied into a fresh buffer, as the freeze hands a fresh
// image to its caller.
void copyOfTheSameBytes(benchmark::State& state)
{
    const size_t bytes = size_t(width) * height * 4;
    std::vector<unsigned char> source(bytes, 0x5a);
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> target(new unsigned char[bytes]);
        std::memcpy(target.get(), source.data(), bytes);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}
BENCHMARK(copyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied into a buffer kept from the copy before: the warm
// floor a freeze is held to (at most 1.5 times this).
void warmCopyIntoAKeptBuffer(benchmark::State& state)
{
    const size_t bytes = size_t(width) * height * 4;
    std::vector<unsigned char> source(bytes, 0x5a);
    std::vector<unsigned char> target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(bytes));
}
BENCHMARK(warmCopyIntoAKeptBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
