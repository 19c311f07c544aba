// A click on the tray icon until the menu's pixels are on the screen: an
// XTest press on the icon, then the screen below the icon read every 0.5 ms
// until it changes. The panel beside a plain QMenu of as many rows opened
// from the same icon, in the same run; twenty openings each, the first one
// reported apart (it builds the window). Then the taskbar's way in: the
// window manager activates the minimized taskbar window (as a click on its
// entry does) until the panel's pixels show at the top right. Run inside
// tests/support/desktop-session.
#include "DesktopPlatform.h"
#include "IdleMenuActions.h"
#include "core/Preferences.h"
#include "menu/MenuBarContent.h"
#include "menu/MenuPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace tolvan;

namespace {

using bench::onDesktop;

// The user's hand and eye: XTest presses and reads of the root window, on a
// connection of their own.
class Hand {
public:
    Hand()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Hand() { xcb_disconnect(m_c); }
    bool ok() const { return m_root != XCB_NONE; }

    void moveTo(QPoint at)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(at.x()), qint16(at.y()), 0);
        sync();
    }
    void press()
    {
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }
    void release()
    {
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    QByteArray pixels(const QRect& r)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(r.x()), qint16(r.y()), quint16(r.width()),
                          quint16(r.height()), ~0u),
            nullptr);
        if (!reply)
            return {};
        QByteArray out(reinterpret_cast<const char*>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
        std::free(reply);
        return out;
    }

    // What a taskbar does when its entry is clicked: asks the window manager
    // to activate the window, as a pager (source 2).
    void activate(xcb_window_t window)
    {
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom->atom;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        std::free(atom);
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_NONE;
};

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop, reading `watch` every 0.5 ms, until it differs from
// `before`: the milliseconds since `t` started, -1 when it did not within 2 s.
double untilChanged(Hand& hand, const QRect& watch, const QByteArray& before, const QElapsedTimer& t)
{
    while (t.elapsed() < 2000) {
        QCoreApplication::processEvents();
        if (hand.pixels(watch) != before)
            return double(t.nsecsElapsed()) / 1e6;
        QThread::usleep(500);
    }
    return -1;
}

// Presses the icon and measures until the area below it changes; then
// closes with `close` and lets the screen settle.
double openOnce(Hand& hand, const QRect& icon, const QRect& watch, const std::function<void()>& close)
{
    close();
    pause(300);
    hand.moveTo(icon.center());
    pause(50);
    const QByteArray before = hand.pixels(watch);
    QElapsedTimer t;
    t.start();
    hand.press();
    const double ms = untilChanged(hand, watch, before, t);
    hand.release();
    pause(100);
    return ms;
}

void report(benchmark::State& state, const char* name, std::vector<double> ms)
{
    state.counters[std::string(name) + "_first_ms"] = ms.front();
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_warm_median_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_warm_max_ms"] = ms.back();
}

void MenuPanelOpen(benchmark::State& state)
{
    Hand hand;
    if (!onDesktop || !hand.ok() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        state.SkipWithError("needs the desktop session with a tray");
        return;
    }
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("Tolvan.conf")));
    bench::IdleMenuActions actions;
    MenuSources sources;
    sources.preferences = &prefs;

    QPixmap picture(22, 22);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();
    QElapsedTimer wait;
    wait.start();
    while (tray.geometry().isEmpty() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pause(300);
    const QRect icon = tray.geometry();
    if (icon.isEmpty()) {
        state.SkipWithError("the tray never embedded the icon");
        return;
    }
    const QRect screen = QGuiApplication::screenAt(icon.center())->geometry();
    // The strip below the icon that either menu covers when it opens.
    const QRect watch(std::max(screen.left(), screen.right() - 420), icon.bottom() + 6, 400, 60);

    MenuPanel* panel = nullptr;
    QMenu* plain = nullptr;
    bool usePanel = true;
    QObject::connect(&tray, &QSystemTrayIcon::activated, [&](QSystemTrayIcon::ActivationReason) {
        if (usePanel) {
            if (!panel)
                panel = new MenuPanel(new MenuBarContent(sources, actions));
            panel->toggle(tray.geometry());
        } else {
            if (!plain) {
                plain = new QMenu;
                for (int i = 0; i < 12; ++i)
                    plain->addAction(QStringLiteral("Row %1").arg(i + 1));
            }
            plain->popup(tray.geometry().bottomLeft());
        }
    });

    std::vector<double> panelMs, menuMs;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            usePanel = true;
            panelMs.push_back(openOnce(hand, icon, watch, [&] {
                if (panel)
                    panel->close();
                if (plain)
                    plain->close();
            }));
        }
        for (int i = 0; i < 20; ++i) {
            usePanel = false;
            menuMs.push_back(openOnce(hand, icon, watch, [&] {
                if (panel)
                    panel->close();
                if (plain)
                    plain->close();
            }));
        }
    }
    if (panel)
        panel->close();
    if (plain)
        plain->close();
    pause(100);
    report(state, "panel", panelMs);
    report(state, "qmenu", menuMs);
    delete panel;
    delete plain;
}
BENCHMARK(MenuPanelOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program's taskbar window as the app makes it (TaskbarPresence): listed,
// minimized, and on being restored or activated it minimizes again and the
// menu panel opens near the top right of the screen.
class TaskbarStandIn : public QWidget {
public:
    std::function<void()> reopen;

protected:
    void changeEvent(QEvent* event) override
    {
        const bool restored = event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized);
        const bool activated = event->type() == QEvent::ActivationChange && isActiveWindow();
        if ((restored || activated) && isVisible() && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                showMinimized();
                if (reopen)
                    reopen();
            });
        }
        QWidget::changeEvent(event);
    }

private:
    bool m_pending = false;
};

void MenuPanelTaskbarReopen(benchmark::State& state)
{
    Hand hand;
    if (!onDesktop || !hand.ok()) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("Tolvan.conf")));
    bench::IdleMenuActions actions;
    MenuSources sources;
    sources.preferences = &prefs;
    MenuPanel panel(new MenuBarContent(sources, actions));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const int width = MenuBarContent::contentWidth;
    // The panel 8 from the right edge, as for a tray icon nobody sees.
    const QRect anchor(available.right() + 1 - MenuPanel::screenMargin - width / 2, available.top(), 1, 1);
    const QRect watch(available.right() + 1 - MenuPanel::screenMargin - width + 20, available.top() + 20, 300, 60);

    TaskbarStandIn window;
    window.setWindowTitle(QStringLiteral("Tolvan"));
    window.resize(240, 80);
    window.reopen = [&] { panel.open(anchor); };
    window.showMinimized();
    pause(500);
    const xcb_window_t id = xcb_window_t(window.winId());

    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            panel.close();
            pause(300);
            const QByteArray before = hand.pixels(watch);
            QElapsedTimer t;
            t.start();
            hand.activate(id);
            ms.push_back(untilChanged(hand, watch, before, t));
        }
    }
    panel.close();
    pause(100);
    report(state, "taskbar", ms);
}
BENCHMARK(MenuPanelTaskbarReopen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
