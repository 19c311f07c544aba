// From the trigger's second tap released to the selection overlay mapped
// with its first frame painted, on a private 3840×2160 Xvfb the benchmark
// starts itself: the real trigger monitor, shot flow, screen freeze and
// overlay window. Twenty shots; the median and the worst are reported.
#include "EventLoopWait.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "platform/GlobalKeys.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "capture/ScreenshotService.h"
#include "capture/TriggerMonitor.h"
#include "capture/X11CaptureBackend.h"
#include "overlay/SelectionOverlayInstall.h"
#include "overlay/SelectionView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

using namespace tolvan;

namespace {

// The display has to exist before the program's Qt application connects,
// so it is started while the program loads, and the application is pointed
// at it.
class BigDisplay {
public:
    BigDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "3840x2160x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return;
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        m_name = ":" + number;
        setenv("DISPLAY", m_name.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~BigDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ok() const { return !m_name.empty(); }

private:
    pid_t m_pid = 0;
    std::string m_name;
};

BigDisplay bigDisplay;

using tolvan::bench::settle;
using tolvan::bench::waitFor;

// Notes when the overlay's view has painted its first frame: the paint and
// the flush to the window run in one pass, so the time is taken when the
// event loop next gets control.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted && qobject_cast<SelectionView*>(watched)) {
            painted = true;
            QTimer::singleShot(0, this, [this] { at = clock.nsecsElapsed(); });
        }
        return false;
    }
    QElapsedTimer clock;
    bool painted = false;
    qint64 at = -1;
};

// The user's hands: XTest from a connection of its own.
class Keys {
public:
    Keys()
        : m_c(xcb_connect(nullptr, nullptr))
        , m_syms(xcb_key_symbols_alloc(m_c))
    {
    }
    ~Keys()
    {
        xcb_key_symbols_free(m_syms);
        xcb_disconnect(m_c);
    }
    void tap(xcb_keysym_t keysym)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_syms, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Released once the server has it.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c;
    xcb_key_symbols_t* m_syms;
};

constexpr xcb_keysym_t superR = 0xffec, escape = 0xff1b;

void secondTapToFirstFrame(benchmark::State& state)
{
    if (!bigDisplay.ok()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("the overlay's widgets need a QApplication");
        return;
    }
    auto backend = std::make_unique<X11CaptureBackend>(tolvan::X11CaptureBackend::Desktop{tolvan::Platform::shared().screenGrabber(), [] { return tolvan::Platform::shared().syncApplicationConnection(); }});
    installSelectionOverlay(*backend, tolvan::OverlayDesktop{tolvan::Platform::shared().windowList(), [] { return tolvan::Platform::shared().permissionProbe(); },
                                                          [](QObject* context, std::function<void(bool)> handled) {
                                                              tolvan::Platform::shared().whenApplicationConnectionHandled(context, std::move(handled));
                                                          }});
    ScreenshotService service(std::move(backend));
    service.setPreflight([] { return true; });
    TriggerMonitor monitor([] { return tolvan::Platform::shared().globalKeys(); });
    if (!monitor.start(Trigger::doubleTap(ModifierKey::rightCommand),
                       [&](bool) { service.capture(CaptureRequest::interactive()); })) {
        state.SkipWithError("the trigger monitor did not start");
        return;
    }
    Keys keys;
    FirstFrame frame;
    qApp->installEventFilter(&frame);
    std::vector<double> ms;
    for (auto _ : state) {
        settle(450); // the taps of two shots never make one gesture
        frame.painted = false;
        frame.at = -1;
        keys.tap(superR);
        keys.tap(superR);
        frame.clock.start();
        if (!waitFor([&] { return frame.at >= 0; }, 5000)) {
            state.SkipWithError("the overlay did not show");
            break;
        }
        const double seconds = frame.at / 1e9;
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1e3);
        keys.tap(escape);
        waitFor([&] { return !service.isCapturing(); }, 5000);
    }
    qApp->removeEventFilter(&frame);
    monitor.stop();
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
    }
}
BENCHMARK(secondTapToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
