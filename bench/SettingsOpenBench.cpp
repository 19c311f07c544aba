// The settings window from the request to its first painted frame on the
// screen: the first opening (it builds the window), a reopening after it was
// closed, and a switch of page; beside a bare 900 × 620 window with as many
// child widgets, opened the same way in the same run. Run inside
// tests/support/desktop-session.
#include "DesktopPlatform.h"
#include "core/Preferences.h"
#include "settings/SettingsView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

using namespace tolvan;

namespace {

using bench::onDesktop;

// Notes when a widget of one window has been painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& window)
        : m_window(window)
    {
    }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == &m_window)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

// Runs `open`, then the event loop until `target` is exposed on the screen
// and a widget of it has painted; milliseconds, -1 when it never did.
double untilPainted(QWidget& target, const std::function<void()>& open)
{
    PaintWatch watch(target);
    qApp->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    open();
    double ms = -1;
    while (t.elapsed() < 3000) {
        QCoreApplication::processEvents();
        if (watch.painted && target.windowHandle() && target.windowHandle()->isExposed()) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    qApp->removeEventFilter(&watch);
    return ms;
}

void closeAndSettle(QWidget& window)
{
    window.close();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void SettingsOpen(benchmark::State& state)
{
    if (!onDesktop) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("Tolvan.conf")));
    for (auto _ : state) {
        SettingsView::Sources sources;
        sources.preferences = &prefs;
        QElapsedTimer t;
        t.start();
        // The window's whole content, shown as a window of its own (the
        // program's window adds only its title and flags).
        auto window = std::make_unique<SettingsView>(std::move(sources), SettingsView::Page::capture);
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        const double build = double(t.nsecsElapsed()) / 1e6;
        const auto show = [&window] {
            window->show();
            window->raise();
            window->activateWindow();
        };
        const double first = untilPainted(*window, show);
        std::vector<double> reopen, switches;
        for (int i = 0; i < 10; ++i) {
            closeAndSettle(*window);
            reopen.push_back(untilPainted(*window, show));
        }
        for (int i = 0; i < 10; ++i) {
            const char* page = i % 2 ? "capture" : "general";
            switches.push_back(untilPainted(*window, [&window, page] {
                window->showPage(QString::fromLatin1(page));
            }));
        }
        const int children = int(window->findChildren<QWidget*>().size());
        closeAndSettle(*window);

        // The same openings of a bare window with as many child widgets.
        QWidget bare(nullptr, Qt::Window);
        bare.setFixedSize(900, 620);
        auto* layout = new QVBoxLayout(&bare);
        for (int i = 0; i < children; ++i)
            layout->addWidget(new QLabel(QStringLiteral("label %1").arg(i)));
        const double bareFirst = untilPainted(bare, [&bare] { bare.show(); });
        std::vector<double> bareReopen;
        for (int i = 0; i < 10; ++i) {
            closeAndSettle(bare);
            bareReopen.push_back(untilPainted(bare, [&bare] { bare.show(); }));
        }
        closeAndSettle(bare);

        state.counters["settings_build_ms"] = build;
        state.counters["settings_first_ms"] = build + first;
        state.counters["settings_reopen_median_ms"] = median(reopen);
        state.counters["settings_page_switch_median_ms"] = median(switches);
        state.counters["bare_first_ms"] = bareFirst;
        state.counters["bare_reopen_median_ms"] = median(bareReopen);
        state.counters["child_widgets"] = children;
    }
}

} // namespace

BENCHMARK(SettingsOpen)->Iterations(1)->Unit(benchmark::kMillisecond);
