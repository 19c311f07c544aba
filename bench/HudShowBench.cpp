// From NotchHUD::show to the HUD's panel mapped (MapNotify, seen on a second
// connection) and its first frame painted; the same for a bottom toast and,
// for comparison, a notification of the desktop's own daemon (dunst). Fifty
// shows each, the first (cold) apart; median and p99 are reported. Then ten
// seconds with no message: the wake-ups of every thread of the process.
// Run inside tests/support/desktop-session.
#include "DesktopPlatform.h"
#include "ThreadSwitches.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "island/NotchHUD.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "island/ToastPresenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace tolvan;

namespace {

using bench::onDesktop;

// Another client watching the root for windows being mapped.
class MapWatch {
public:
    MapWatch()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
    }
    ~MapWatch() { xcb_disconnect(m_c); }
    bool ok() const { return !xcb_connection_has_error(m_c); }
    // The windows mapped since the last call.
    QSet<quint32> mapped()
    {
        QSet<quint32> out;
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY)
                out.insert(reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
            std::free(e);
        }
        return out;
    }

private:
    xcb_connection_t* m_c = nullptr;
};

// Notes the first paint of any widget inside a given window.
class PaintSpy : public QObject {
public:
    QWidget* window = nullptr;
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && window && o->isWidgetType() && static_cast<QWidget*>(o)->window() == window)
            painted = true;
        return false;
    }
};

bool runUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

void report(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    state.counters["cold_ms"] = ms.front();
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
}

NotchHUD::Message saved()
{
    NotchHUD::Message m;
    m.title = QStringLiteral("Saved to the session");
    m.detail = QStringLiteral("1568×882 · ≈1 234 tokens");
    m.check = true;
    return m;
}

void HudShow(benchmark::State& state)
{
    MapWatch watch;
    if (!onDesktop || !watch.ok()) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    Preferences::shared().setNotchHUD(true);
    Preferences::shared().setNotchPill(true);
    PaintSpy spy;
    qApp->installEventFilter(&spy);
    NotchHUD& hud = NotchHUD::shared();
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 51; ++i) {
            watch.mapped();
            spy.painted = false;
            QElapsedTimer t;
            t.start();
            hud.show(saved(), 30);
            spy.window = hud.panel();
            const quint32 id = quint32(hud.panel()->windowNumber());
            bool mapped = false;
            runUntil([&] {
                mapped = mapped || watch.mapped().contains(id);
                return mapped && spy.painted;
            });
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            hud.show(saved(), 0); // and away again before the next
            runUntil([&] { return !hud.panel()->isMapped(); });
            runUntil([] { return false; }, 30);
        }
    }
    qApp->removeEventFilter(&spy);
    report(state, times);
}
BENCHMARK(HudShow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BottomToast(benchmark::State& state)
{
    MapWatch watch;
    if (!onDesktop || !watch.ok()) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    PaintSpy spy;
    qApp->installEventFilter(&spy);
    ToastPresenter toasts([](const QString&, double) { return false; });
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 51; ++i) {
            watch.mapped();
            spy.painted = false;
            QElapsedTimer t;
            t.start();
            toasts.show(QStringLiteral("Picture for the chat is on the clipboard"), 30);
            spy.window = toasts.panel();
            const quint32 id = quint32(toasts.panel()->windowNumber());
            bool mapped = false;
            runUntil([&] {
                mapped = mapped || watch.mapped().contains(id);
                return mapped && spy.painted;
            });
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            runUntil([] { return false; }, 20);
        }
    }
    qApp->removeEventFilter(&spy);
    report(state, times);
}
BENCHMARK(BottomToast)->Iterations(1)->Unit(benchmark::kMillisecond);

// The desktop's own notification: posted over D-Bus, mapped by dunst. It
// stays on screen and later posts replace it in place, so one show is timed.
void PeerNotification(benchmark::State& state)
{
    MapWatch watch;
    if (!onDesktop || !watch.ok()) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    Notify& notify = Notify::shared();
    QFuture<void> asked = notify.refresh();
    runUntil([&] { return asked.isFinished(); });
    std::vector<double> times;
    for (auto _ : state) {
        watch.mapped();
        QElapsedTimer t;
        t.start();
        if (!notify.post(Notify::Kind::update, QStringLiteral("Tolvan"), QStringLiteral("A notification"))) {
            state.SkipWithError("no notification daemon");
            return;
        }
        bool mapped = false;
        runUntil([&] { return mapped = mapped || !watch.mapped().isEmpty(); });
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["cold_ms"] = times.empty() ? 0 : times.front();
}
BENCHMARK(PeerNotification)->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten idle seconds after the messages are gone: the wake-ups of all threads.
void IdleWakeUps(benchmark::State& state)
{
    if (!onDesktop) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    // Let every fade and hide of the benchmarks before end.
    runUntil([] { return false; }, 1500);
    for (auto _ : state) {
        const qint64 before = bench::voluntarySwitches();
        QEventLoop idle;
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
        state.counters["wakeups_10s"] = double(bench::voluntarySwitches() - before);
    }
}
BENCHMARK(IdleWakeUps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
