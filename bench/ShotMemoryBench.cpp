// The program's resident memory over many shots, on a private 3840×2160 Xvfb
// the benchmark starts itself: the real shot flow, screen freeze, overlay
// window, image pipeline and session store. Each shot draws two areas in the
// overlay and commits them; the areas and the overview are encoded and saved
// into a project in a temporary folder. Once a shot has ended and the event
// loop has idled, VmRSS is read: the counters give it before the first shot
// and after 1, 20 and 200 shots, in MB.
#include "EventLoopWait.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "capture/ScreenshotService.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "overlay/SelectionOverlayController.h"
#include "overlay/SelectionOverlayInstall.h"
#include "overlay/SelectionView.h"

#include "DesktopPicture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

using namespace tolvan;

namespace {

constexpr int width = 3840;
constexpr int height = 2160;

// The display has to exist before the program's Qt application connects,
// so it is started while the program loads, and the application is pointed
// at it.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // -terminate: should the benchmark die, the server goes with its
        // last client.
        std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", size, "-nolisten", "tcp", "-terminate"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            close(fds[0]);
            close(fds[1]);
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
    ~PrivateDisplay()
    {
        if (m_background)
            xcb_disconnect(m_background);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ok() const { return !m_name.empty(); }

    // Shows `picture` as the root window's background. The server keeps the
    // pixels, so they weigh nothing in this process once sent; the
    // connection stays open for the display's life.
    bool setBackground(const QImage& picture)
    {
        m_background = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_background))
            return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_background)).data;
        const QImage rows = picture.convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_background);
        xcb_create_pixmap(m_background, screen->root_depth, pixmap, screen->root, quint16(rows.width()),
                          quint16(rows.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_background);
        xcb_create_gc(m_background, gc, pixmap, 0, nullptr);
        // Bands that fit a request without the big-requests extension.
        const int band = std::max(1, int(200'000 / rows.bytesPerLine()));
        for (int y = 0; y < rows.height(); y += band) {
            const int n = std::min(band, rows.height() - y);
            xcb_put_image(m_background, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, quint16(rows.width()), quint16(n), 0,
                          qint16(y), 0, screen->root_depth, quint32(rows.bytesPerLine() * n), rows.constScanLine(y));
        }
        xcb_change_window_attributes(m_background, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(m_background, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(m_background, gc);
        xcb_free_pixmap(m_background, pixmap);
        std::free(xcb_get_input_focus_reply(m_background, xcb_get_input_focus(m_background), nullptr));
        return !xcb_connection_has_error(m_background);
    }

private:
    pid_t m_pid = 0;
    std::string m_name;
    xcb_connection_t* m_background = nullptr;
};

PrivateDisplay privateDisplay;

using tolvan::bench::settle;
using tolvan::bench::waitFor;

// The resident set of this process in MB, as the kernel counts it.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The user's drag from one corner to the other, in the view's points.
void drag(QWidget* view, QPointF from, QPointF to)
{
    const auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step)
        send(QEvent::MouseMove, from + (to - from) * (step / 8.0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void pressReturn(QWidget* view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
}

void residentMemoryOverShots(benchmark::State& state)
{
    if (!privateDisplay.ok()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("the overlay's widgets need a QApplication");
        return;
    }
    if (!privateDisplay.setBackground(bench::desktopPicture())) {
        state.SkipWithError("the desktop picture could not be shown");
        return;
    }
    QTemporaryDir project;
    Preferences& prefs = Preferences::shared();
    // Shots of a project go into its .screenshots folder, several areas each.
    prefs.setProjectPath(project.path());

    auto backend = std::make_unique<X11CaptureBackend>(X11CaptureBackend::Desktop{Platform::shared().screenGrabber(), [] { return Platform::shared().syncApplicationConnection(); }}, nullptr, &prefs);
    installSelectionOverlay(*backend, tolvan::OverlayDesktop{tolvan::Platform::shared().windowList(), [] { return tolvan::Platform::shared().permissionProbe(); },
                                                          [](QObject* context, std::function<void(bool)> handled) {
                                                              tolvan::Platform::shared().whenApplicationConnectionHandled(context, std::move(handled));
                                                          }});
    X11CaptureBackend* capture = backend.get();
    ScreenshotService service(std::move(backend), &prefs);
    service.setPreflight([] { return true; });

    settle(300);
    state.counters["start_MB"] = residentMB();
    const int shots = int(state.range(0));
    for (auto _ : state) {
        for (int shot = 1; shot <= shots; ++shot) {
            service.capture(CaptureRequest::interactive());
            SelectionView* view = nullptr;
            if (!waitFor(
                    [&] {
                        auto* overlay = dynamic_cast<SelectionOverlayController*>(capture->activeOverlay());
                        view = overlay ? overlay->view() : nullptr;
                        return view && view->isVisible();
                    },
                    10000)) {
                state.SkipWithError("the overlay did not show");
                return;
            }
            drag(view, {200, 300}, {1400, 1100});
            drag(view, {2000, 1000}, {3400, 1900});
            pressReturn(view);
            if (!waitFor([&] { return !service.isCapturing(); }, 20000)) {
                state.SkipWithError("the shot did not end");
                return;
            }
            if (service.lastShot().size() != 3) {
                state.SkipWithError("the shot did not save its overview and two areas");
                return;
            }
            // Idle as between two shots: windows gone, deferred deletes done.
            settle(150);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (shot == 1 || shot == 20 || shot == 200)
                state.counters["after_" + std::to_string(shot) + "_MB"] = residentMB();
        }
    }
}
BENCHMARK(residentMemoryOverShots)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
