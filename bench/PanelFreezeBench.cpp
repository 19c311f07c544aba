// The freeze of the screen while the program's panels show: from
// X11CaptureBackend::freeze() (the panels hidden, the screen read, the
// panels shown again) to its picture, on the desktop the bench runs in
// (tests/support/desktop-session; TOLVAN_DESKTOP_SCREEN=3840x2160x24 for 4K).
// Four scenes, each freeze after the panels have painted again:
//   NoPanels                  nothing of the program on the screen (the floor)
//   PanelsOverTheBareDesktop  the island's message and a pinned frame over
//                             the desktop's background alone
//   WindowsBelowTheIsland     the island's message over a terminal (xterm)
//   WindowsBelowAPinnedFrame  a pinned frame over the text of a terminal
//   ...AfterIdling            the same, each freeze the first after the
//                             program idled (what it kept for a burst of
//                             shots given back): the windows below the
//                             panels are not kept then, and are waited for
// Reported: the mean (manual time), median and worst in ms, and how many
// freezes waited for the windows below to repaint (the program's log). The figure with windows
// below is held to within twice the one over the bare desktop.
#include "DesktopPlatform.h"
#include "EventLoopWait.h"
#include "capture/X11CaptureBackend.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "island/NotchHUD.h"
#include "island/NotchShapeView.h"
#include "island/PanelWindow.h"
#include "overlay/PinnedFrame.h"
#include "overlay/PinnedView.h"
#include "platform/Platform.h"
#include "platform/X11ScreenGrabber.h"
#include "platform/XdgPaths.h"
#include "ui/PanelCut.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tolvan;

namespace {

using bench::onDesktop;
using bench::waitFor;

// A terminal full of text at `where` (global pixels), as a user's window
// below the panels: another program, repainting what it is exposed.
class Terminal {
public:
    explicit Terminal(const QRect& where)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty() || !m_dir.isValid())
            return;
        const QString ready = m_dir.path() + "/ready";
        // Enough lines to fill the window, then nothing more.
        const QString script = QStringLiteral("for i in $(seq 1 120); do echo \"line $i: the quick brown fox jumps over "
                                              "the lazy dog, then the panel covers it\"; done; touch %1; exec sleep 3600")
                                   .arg(ready);
        const int columns = where.width() / 10;
        const int rows = where.height() / 21;
        m_process.start(QStringLiteral("xterm"),
                        {"-geometry", QStringLiteral("%1x%2+%3+%4").arg(columns).arg(rows).arg(where.x()).arg(where.y()),
                         "+sb", "-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "12", "-xrm",
                         "XTerm*cursorBlink: false", "-e", "sh", "-c", script});
        m_ok = m_process.waitForStarted(5000) && waitFor([&] { return QFile::exists(ready); }, 15000);
        // Drawn and at rest.
        bench::settle(500);
    }
    ~Terminal()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool ok() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ok = false;
};

// The program's panels of a scene, shown; the pixels each shows, to wait
// for them before the next freeze.
class Panels {
public:
    Panels(bool island, const std::optional<QRectF>& pinned)
        : m_frame(Platform::shared().panelShapes(), Platform::shared().windowStates())
    {
        if (island) {
            NotchHUD::Message message;
            message.title = QStringLiteral("Saved to the session");
            message.detail = QStringLiteral("3840×2160 · ≈4 680 tokens");
            message.check = true;
            NotchHUD::shared().show(message, 3600);
            waitFor([] { return NotchHUD::shared().panel() && NotchHUD::shared().panel()->isVisible()
                                && !NotchHUD::shared().view()->isMoving(); },
                    5000);
            m_areas.append(NotchHUD::shared().panel()->geometry());
        }
        if (pinned) {
            m_frame.show(*pinned);
            if (m_frame.view())
                m_areas.append(m_frame.view()->geometry());
        }
        bench::settle(600); // faded in, painted
        for (const QRect& area : std::as_const(m_areas))
            m_looks.append(m_grabber.grab(area).value_or(QImage()));
    }
    ~Panels()
    {
        if (!m_areas.isEmpty() && NotchHUD::shared().panel() && NotchHUD::shared().panel()->isVisible()) {
            NotchHUD::Message bye;
            bye.title = QStringLiteral("bye");
            NotchHUD::shared().show(bye, 0);
            waitFor([] { return !NotchHUD::shared().panel()->isVisible(); }, 5000);
        }
        m_frame.hide();
        bench::settle(200);
    }

    // Until every panel shows again as it did.
    bool shownAgain()
    {
        return waitFor(
            [&] {
                for (qsizetype i = 0; i < m_areas.size(); ++i)
                    if (m_grabber.grab(m_areas[i]).value_or(QImage()) != m_looks[i])
                        return false;
                return true;
            },
            5000);
    }

private:
    PinnedFrame m_frame;
    X11ScreenGrabber m_grabber;
    QList<QRect> m_areas;
    QList<QImage> m_looks;
};

// How many freezes have logged a wait for the windows below, so far.
qsizetype freezesThatWaited()
{
    Log::flush();
    QFile log(XdgPaths::logDir() + "/tolvan.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count("capture: freeze: waited ");
}

struct Scene {
    bool island = false;
    bool pinned = false;
    bool terminalBelowIsland = false;
    bool terminalBelowFrame = false;
    bool afterIdling = false;
};

void freezeWith(benchmark::State& state, Scene scene)
{
    if (!onDesktop) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen->geometry();
    PanelCut::setShapes(Platform::shared().panelShapes());
    Preferences::shared().setNotchHUD(true);
    Preferences::shared().setNotchPill(true);
    // The program's backend runs before its panels show, as it does.
    X11CaptureBackend backend(X11CaptureBackend::Desktop{std::make_shared<X11ScreenGrabber>(), [] {
        return Platform::shared().syncApplicationConnection();
    }});
    // The pinned area: the middle of the screen's left half.
    const QRectF pinned(desktop.width() * 0.1, desktop.height() * 0.35, desktop.width() * 0.3, desktop.height() * 0.25);
    std::unique_ptr<Terminal> underIsland, underFrame;
    if (scene.terminalBelowIsland)
        underIsland = std::make_unique<Terminal>(
            QRect(desktop.center().x() - desktop.width() / 4, desktop.top() + 30, desktop.width() / 2, desktop.height() / 3));
    if (scene.terminalBelowFrame)
        underFrame = std::make_unique<Terminal>(pinned.toRect().adjusted(-120, -120, 120, 120));
    if ((underIsland && !underIsland->ok()) || (underFrame && !underFrame->ok())) {
        state.SkipWithError("xterm did not start (scripts/install-deps installs it)");
        return;
    }
    Panels panels(scene.island, scene.pinned ? std::optional<QRectF>(pinned) : std::nullopt);

    std::vector<double> ms;
    const qsizetype waitedBefore = freezesThatWaited();
    for (auto _ : state) {
        if (!panels.shownAgain()) {
            state.SkipWithError("the panels did not show again");
            return;
        }
        if (scene.afterIdling) {
            backend.releaseIdleMemory();
            bench::settle(50); // its last step runs from the event loop
        }
        QElapsedTimer timer;
        timer.start();
        QFuture<std::expected<QImage, CaptureBackend::Error>> frozen = backend.freeze(screen);
        waitFor([&] { return frozen.isFinished(); }, 10000);
        const double took = double(timer.nsecsElapsed()) / 1e6;
        if (!frozen.isFinished() || !frozen.result()) {
            state.SkipWithError("the freeze failed");
            return;
        }
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["screen_width"] = desktop.width() * screen->devicePixelRatio();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    state.counters["waited"] = double(freezesThatWaited() - waitedBefore);
}

void NoPanels(benchmark::State& state)
{
    freezeWith(state, Scene{});
}
void PanelsOverTheBareDesktop(benchmark::State& state)
{
    freezeWith(state, Scene{true, true, false, false});
}
void WindowsBelowTheIsland(benchmark::State& state)
{
    freezeWith(state, Scene{true, false, true, false});
}
void WindowsBelowAPinnedFrame(benchmark::State& state)
{
    freezeWith(state, Scene{false, true, false, true});
}
void WindowsBelowTheIslandAfterIdling(benchmark::State& state)
{
    freezeWith(state, Scene{true, false, true, false, true});
}
void WindowsBelowAPinnedFrameAfterIdling(benchmark::State& state)
{
    freezeWith(state, Scene{false, true, false, true, true});
}
BENCHMARK(NoPanels)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PanelsOverTheBareDesktop)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowsBelowTheIsland)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowsBelowAPinnedFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowsBelowTheIslandAfterIdling)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowsBelowAPinnedFrameAfterIdling)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
