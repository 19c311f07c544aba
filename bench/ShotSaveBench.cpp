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
#include "EventLoopWait.h"
#include "DesktopPicture.h"
#include "capture/CaptureBackend.h"
#include "capture/ScreenshotService.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "session/SessionStore.h"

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

    std::vector<double> ms;
    std::vector<double> ended;
    std::vector<double> stalled;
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
}
BENCHMARK(returnToFile)->ArgName("areas")->Arg(1)->Arg(4)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
