// The element chain under a button eight elements below a real Qt
// application's window (tests/support/accessible-app.cpp), as the box tool
// asks on pointer moves: goal 30 ms, with the calls one probe makes, beside
// one bare call into the application. Run it inside
// tests/support/desktop-session; without a display it skips.
#include "overlay/ElementProbe.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <chrono>

namespace {

struct App {
    QProcess process;
    std::optional<QRect> button;
    App()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + "/../tests/support/tolvan-accessible-app");
        process.waitForStarted(5000);
        while (process.state() == QProcess::Running && !process.canReadLine())
            if (!process.waitForReadyRead(10000))
                break;
        const QStringList f = QString::fromUtf8(process.readLine()).trimmed().split(' ');
        if (f.size() == 5)
            button = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    ~App()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

void ElementProbeChainAtButton(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop (run inside tests/support/desktop-session)");
        return;
    }
    App app;
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    if (!app.button || !tree->available()) {
        state.SkipWithError("no accessible application or no accessibility bus");
        return;
    }
    const QPointF at = QRectF(*app.button).center();
    const tolvan::WindowSnap::Desktop desktop = tolvan::WindowSnap::Desktop::now();
    std::optional<tolvan::ElementChain> chain;
    for (int i = 0; i < 100 && !(chain = tolvan::ElementProbe::chain(at, *tree, desktop)); ++i)
        QThread::msleep(100);
    if (!chain) {
        state.SkipWithError("the application's tree did not answer");
        return;
    }
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tolvan::ElementProbe::chain(at, *tree, desktop));
        calls = tree->calls();
    }
    state.counters["calls"] = calls;
    state.counters["elements"] = double(chain->elements.size());
}
BENCHMARK(ElementProbeChainAtButton)->Unit(benchmark::kMillisecond);

void ElementProbeOneBareCall(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop (run inside tests/support/desktop-session)");
        return;
    }
    App app;
    const std::shared_ptr<tolvan::AccessibilityTree> tree = tolvan::Platform::accessibilityTree();
    if (!app.button || !tree->available()) {
        state.SkipWithError("no accessible application or no accessibility bus");
        return;
    }
    const qint32 pid = qint32(app.process.processId());
    std::optional<tolvan::AccessibilityTree::Node> found;
    for (int i = 0; i < 100 && !found; ++i) {
        tree->visit([&] { found = tree->application(pid); });
        if (!found)
            QThread::msleep(100);
    }
    for (auto _ : state) {
        // Only the one question is timed: the extents of the window, which
        // the service never caches.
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
BENCHMARK(ElementProbeOneBareCall)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
