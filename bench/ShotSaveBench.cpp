// Return → files for a shot of a 3840×2160 screen at the default preset:
// the real shot flow after the overlay (areas cut out of the frozen screen,
// blank check, secret step, covers, the save with its overview, encoding,
// durable writes, session files, statistics and clipboard), timed from the
// moment the backend hands back the areas to the shot's last file written
// with its entry (end_median_ms: to the shot's end, clipboard and all). One
// area of the whole screen, and four such areas (with their overview).
// Beside each, the main thread's longest stall while the shot runs: the
// largest gap between two ticks of a 1 ms timer, less the millisecond
// itself. Ten shots each; the median and the worst are reported.
//
// Beside the one-area save, in the same run and between its shots, the
// save's last mile: libwebp's WebPEncodeRGBA alone on the very pixels the
// save encodes (the area scaled to the agent's fit, as RGBA, at the preset's
// quality), with the limit the save is held to, 1.1 × that encode + 15 ms.
#include "EventLoopWait.h"
#include "DesktopPicture.h"
#include "capture/CaptureBackend.h"
#include "capture/ScreenshotService.h"
#include "capture/ImagePipeline.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "session/ImageBudget.h"
#include "session/SessionStore.h"

#include <webp/encode.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tolvan;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;

// Hands back the areas as the overlay would on Return: cut out of the
// frozen screen, and notes the moment it does.
class ReturnedAreas : public CaptureBackend {
public:
    QFuture<Outcome> capture(const CaptureRequest&, bool) override
    {
        clock.start();
        Captured captured;
        const QRectF screen(0, 0, width, height);
        captured.regions = X11CaptureBackend::cut(areas, frozen, screen);
        captured.frozen = frozen;
        captured.screenSize = screen.size();
        captured.scale = 1;
        return QtFuture::makeReadyFuture<Outcome>(std::optional<Captured>(captured));
    }
    SelectionOverlay* activeOverlay() const override { return nullptr; }

    QImage frozen = bench::desktopPicture();
    QList<SelectedRegion> areas;
    QElapsedTimer clock;
};

// The largest gap between two ticks of a 1 ms timer while it runs.
class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_since.nsecsElapsed());
            m_since.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    // Milliseconds, less the timer's own interval.
    double stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_since.nsecsElapsed());
        return std::max(0.0, m_longest / 1e6 - 1);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Milliseconds of one bare encode of `rgba` at that quality.
double bareEncodeMs(const QImage& rgba, int quality)
{
    QElapsedTimer timer;
    timer.start();
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()),
                                       float(quality), &output);
    const double ms = timer.nsecsElapsed() / 1e6;
    WebPFree(output);
    return size > 0 ? ms : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void returnToFile(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir temp;
    Preferences prefs(temp.path() + "/settings.ini");
    prefs.setSaveDirectoryPath(temp.path() + "/shots");
    auto owned = std::make_unique<ReturnedAreas>();
    ReturnedAreas* backend = owned.get();
    for (int i = 0; i < count; ++i) {
        SelectedRegion area;
        // Whole-screen areas, each a few points off the last so that no two
        // are the same picture.
        area.rect = QRectF(i * 4, i * 4, width - i * 4, height - i * 4);
        backend->areas.append(area);
    }
    ScreenshotService service(std::move(owned), &prefs);
    service.setPreflight([] { return true; });
    qint64 endedAt = -1;
    qint64 writtenAt = -1;
    StallWatch stalls;
    double stall = 0;
    QObject::connect(&service, &ScreenshotService::isCapturingChanged, &service, [&] {
        if (service.isCapturing())
            return;
        endedAt = backend->clock.nsecsElapsed();
        stall = stalls.stop();
    });
    // The session's record changes with every image written; the last
    // change of a shot is its last file on disk with its entry.
    QObject::connect(&service.sessions(), &SessionStore::currentChanged, &service, [&] {
        if (service.isCapturing())
            writtenAt = backend->clock.nsecsElapsed();
    });

    // The pixels the one-area save encodes, made once.
    const ImageBudget budget = ImageBudget::of(prefs);
    QImage encoded;
    if (count == 1)
        encoded = ImagePipeline().resize(backend->frozen, budget).value_or(QImage()).convertToFormat(
            QImage::Format_RGBA8888);

    std::vector<double> ms;
    std::vector<double> ended;
    std::vector<double> stalled;
    std::vector<double> bare;
    for (auto _ : state) {
        bench::settle(100);
        endedAt = -1;
        stalls.start();
        service.capture(CaptureRequest::fullScreen());
        if (!bench::waitFor([&] { return endedAt >= 0; }, 30000)) {
            state.SkipWithError("the shot did not end");
            break;
        }
        stalled.push_back(stall);
        if (!service.lastResult()) {
            state.SkipWithError("nothing was saved");
            break;
        }
        const double seconds = writtenAt / 1e9;
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1e3);
        ended.push_back(endedAt / 1e6);
        // Each shot in a session of its own: every run writes the same files.
        service.sessions().startNew();
        if (!encoded.isNull()) {
            state.PauseTiming();
            bare.push_back(bareEncodeMs(encoded, budget.preset.quality));
            state.ResumeTiming();
        }
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        std::sort(ended.begin(), ended.end());
        std::sort(stalled.begin(), stalled.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
        state.counters["end_median_ms"] = ended[ended.size() / 2];
        state.counters["stall_median_ms"] = stalled[stalled.size() / 2];
        state.counters["stall_worst_ms"] = stalled.back();
    }
    if (!bare.empty() && !ms.empty()) {
        std::sort(bare.begin(), bare.end());
        const double encodeMedian = median(bare);
        state.counters["bare_encode_min_ms"] = bare.front();
        state.counters["bare_encode_median_ms"] = encodeMedian;
        state.counters["bare_encode_max_ms"] = bare.back();
        state.counters["min_ms"] = ms.front();
        state.counters["limit_ms"] = 1.1 * encodeMedian + 15;
        state.counters["save_per_encode"] = median(ms) / encodeMedian;
    }
}
BENCHMARK(returnToFile)->ArgName("areas")->Arg(1)->Arg(4)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
