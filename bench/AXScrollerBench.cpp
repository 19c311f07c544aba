// The scroll offset of a real Qt application's scroll area
// (tests/support/accessible-app.cpp --scroll), as page review reads it at
// every stop: goal 20 ms median for read(), beside one bare extents call
// into the same application in the same run. Run it inside
// tests/support/desktop-session; without a display it skips.
#include "page/AXScroller.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <chrono>

namespace {

struct App {
    QProcess process;
    std::optional<QRect> viewport;
    App()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.remove("QT_QPA_PLATFORM");
        env.remove("QT_SCALE_FACTOR");
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + "/../tests/support/tolvan-accessible-app",
                      {"--scroll"});
        process.waitForStarted(5000);
        const QStringList f = line();
        if (f.size() == 5)
            viewport = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        // Half-way down, so that the reading is not the trivial 0.
        process.write("scroll 1700\n");
        line();
    }
    ~App()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
    }
    QStringList line()
    {
        while (process.state() == QProcess::Running && !process.canReadLine())
            if (!process.waitForReadyRead(10000))
                break;
        return QString::fromUtf8(process.readLine()).trimmed().split(' ');
    }
};

bool ready(benchmark::State& state, const App& app, const std::shared_ptr<tolvan::AccessibilityTree>& tree)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop (run inside tests/support/desktop-session)");
        return false;
    }
    if (!app.viewport || !tree->available()) {
        state.SkipWithError("no accessible application or no accessibility bus");
        return false;
    }
    return true;
}

void AXScrollerRead(benchmark::State& state)
{
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    App app;
    if (!ready(state, app, tree))
        return;
    const tolvan::WindowSnap::Desktop desktop = tolvan::WindowSnap::Desktop::now();
    std::optional<tolvan::AXScroller> scroller;
    for (int i = 0; i < 100 && !scroller; ++i) {
        scroller = tolvan::AXScroller::find(QRectF(*app.viewport), tree, desktop).result();
        if (!scroller)
            QThread::msleep(100);
    }
    if (!scroller) {
        state.SkipWithError("the application's scroll area was not found");
        return;
    }
    std::optional<double> offset;
    for (auto _ : state)
        offset = scroller->read().result();
    state.counters["offset"] = offset.value_or(-1);
}
BENCHMARK(AXScrollerRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void AXScrollerOneBareCall(benchmark::State& state)
{
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    App app;
    if (!ready(state, app, tree))
        return;
    const qint32 pid = qint32(app.process.processId());
    std::optional<tolvan::AccessibilityTree::Node> found;
    for (int i = 0; i < 100 && !found; ++i) {
        tree->visit([&] { found = tree->application(pid); });
        if (!found)
            QThread::msleep(100);
    }
    for (auto _ : state) {
        // Only the one question is timed: the extents of the window.
        double seconds = 0;
        tree->visit([&] {
            const std::optional<tolvan::AccessibilityTree::Node> a = tree->application(pid);
            const QList<tolvan::AccessibilityTree::Node> windows =
                a ? tree->children(*a) : QList<tolvan::AccessibilityTree::Node>{};
            if (windows.isEmpty())
                return;
            const auto started = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(tree->extents(windows.front()));
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(AXScrollerOneBareCall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace
