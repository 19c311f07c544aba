#pragma once

#include "platform/AccessibilityTree.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRect>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

// The tests' other application with its widgets on the accessibility bus
// (tests/support/accessible-app.cpp), for the benches that read another
// application through it. Run them inside tests/support/desktop-session.
namespace tolvan::bench {

class AccessibleApp {
public:
    // `arguments` go to the application (--scroll for the scroll area).
    explicit AccessibleApp(const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.remove("QT_QPA_PLATFORM");
        env.remove("QT_SCALE_FACTOR");
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + "/../tests/support/tolvan-accessible-app", arguments);
        process.waitForStarted(5000);
        const QStringList f = line();
        if (f.size() == 5)
            shown = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    ~AccessibleApp()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
    }
    AccessibleApp(const AccessibleApp&) = delete;
    AccessibleApp& operator=(const AccessibleApp&) = delete;

    // With --scroll: scrolls the area to `y` and waits for the answer.
    void scroll(int y)
    {
        process.write(QStringLiteral("scroll %1\n").arg(y).toUtf8());
        line();
    }

    QProcess process;
    // Its Save button, or with --scroll the scroll area's viewport, in
    // global points.
    std::optional<QRect> shown;

private:
    QStringList line()
    {
        while (process.state() == QProcess::Running && !process.canReadLine())
            if (!process.waitForReadyRead(10000))
                break;
        return QString::fromUtf8(process.readLine()).trimmed().split(' ');
    }
};

// Whether there is a desktop, the application showed and the bus answers;
// skips the bench when not.
inline bool ready(benchmark::State& state, const AccessibleApp& app, AccessibilityTree& tree)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop (run inside tests/support/desktop-session)");
        return false;
    }
    if (!app.shown || !tree.available()) {
        state.SkipWithError("no accessible application or no accessibility bus");
        return false;
    }
    return true;
}

// The floor beside a probe: one bare question into the application per
// iteration, the extents of its window (which no service caches), timed
// alone.
inline void timeBareExtents(benchmark::State& state, const AccessibleApp& app, AccessibilityTree& tree)
{
    const qint32 pid = qint32(app.process.processId());
    std::optional<AccessibilityTree::Node> found;
    for (int i = 0; i < 100 && !found; ++i) {
        tree.visit([&] { found = tree.application(pid); });
        if (!found)
            QThread::msleep(100);
    }
    for (auto _ : state) {
        double seconds = 0;
        tree.visit([&] {
            const std::optional<AccessibilityTree::Node> a = tree.application(pid);
            const QList<AccessibilityTree::Node> windows = a ? tree.children(*a) : QList<AccessibilityTree::Node>{};
            if (windows.isEmpty())
                return;
            const auto started = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(tree.extents(windows.front()));
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
        state.SetIterationTime(seconds);
    }
}

} // namespace tolvan::bench
