// From the end of the dwell to the first frame of the island's growth
// painted, with three 1568 × 882 WebP shots in the series: twenty openings,
// median and p99. Run inside tests/support/desktop-session.
#include "DesktopPlatform.h"
#include "capture/WebPEncoder.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "island/NotchLauncher.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "platform/Trash.h"
#include "session/SessionStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace tolvan;

namespace {

using bench::onDesktop;

// A clock whose timers run when the benchmark says so.
class StepClock final : public Clock {
public:
    struct Pending : Timer {
        std::function<void()> action;
        StepClock* clock;
        ~Pending() override { std::erase(clock->m_pending, this); }
    };
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> schedule(std::chrono::milliseconds, bool, std::function<void()> action) override
    {
        auto t = std::make_unique<Pending>();
        t->action = std::move(action);
        t->clock = this;
        m_pending.push_back(t.get());
        return t;
    }
    // Runs the first pending timer.
    bool fire()
    {
        if (m_pending.empty())
            return false;
        Pending* p = m_pending.front();
        m_pending.erase(m_pending.begin());
        auto action = p->action;
        action();
        return true;
    }
    std::vector<Pending*> m_pending;
};

struct PaintSpy : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void LauncherOpen(benchmark::State& state)
{
    if (!onDesktop) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("Tolvan.conf")));
    const QString project = dir.filePath(QStringLiteral("shop"));
    QDir().mkpath(project);
    prefs.selectProject(project);
    StepClock clock;
    const Trash trash{};
    SessionStore store(prefs, clock, trash);
    for (int i = 0; i < 3; ++i) {
        QImage image(1568, 882, QImage::Format_ARGB32);
        image.fill(QColor(40 * i, 120, 200));
        (void)store.nextIndex();
        (void)store.addImage(WebPEncoder::encode(image, 80).value(), QStringLiteral("webp"), {});
    }
    QPointF pointer;
    IslandScreens screens = IslandScreens::desktop();
    screens.pointer = [&pointer] { return pointer; };
    NotchLauncher launcher(prefs, clock, screens);
    launcher.sessions = &store;
    launcher.start(nullptr);
    const QRectF frame = screens.list().value(0).frame;
    const QPointF top(frame.center().x(), frame.top() + 4);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            pointer = top;
            launcher.pointerMoved(top);
            PaintSpy spy;
            QElapsedTimer t;
            t.start();
            clock.fire(); // the dwell ends
            if (!launcher.isOpen()) {
                state.SkipWithError("the launcher did not open");
                return;
            }
            // The first frame of the growth is the shape view's: the content
            // fades in 0.1 s later by design.
            launcher.shapeView()->installEventFilter(&spy);
            while (!spy.painted && t.elapsed() < 1000)
                QCoreApplication::processEvents();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            // Close it again at once and let it settle.
            pointer = QPointF(frame.center().x(), frame.center().y());
            launcher.pointerMoved(pointer);
            while (clock.fire()) {
            }
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 600)
                QCoreApplication::processEvents();
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}
BENCHMARK(LauncherOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
