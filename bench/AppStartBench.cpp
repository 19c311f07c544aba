// The running program as the user meets it, on a real desktop (run inside
// tests/support/desktop-session): from spawn to the icon sitting in the tray,
// its memory and wake-ups while idle, and how fast a second launch ends.
// Each start gets a runtime folder of its own, so copies never meet.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

QString program()
{
    return QCoreApplication::applicationDirPath() + "/../bin/tolvan";
}

bool haveDesktop(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a desktop: run inside tests/support/desktop-session");
        return false;
    }
    return true;
}

// One started copy with a private runtime folder; stopped on destruction.
struct Copy {
    QTemporaryDir runtime{QDir::tempPath() + "/tolvan-bench-XXXXXX"};
    QProcess process;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        // The bench itself draws offscreen; the program needs the desktop.
        env.remove("QT_QPA_PLATFORM");
        return env;
    }

    void start()
    {
        process.setProcessEnvironment(environment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program(), {});
        process.waitForStarted(5000);
    }

    ~Copy()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(1000);
    }
};

// The tray icon of `pid` embedded: a window of class "tolvan" inside the
// tray, which XEmbed makes the child of one of the tray's windows.
bool iconEmbedded()
{
    QProcess tree;
    tree.start("xwininfo", {"-root", "-tree"});
    tree.waitForFinished(2000);
    const QList<QByteArray> lines = tree.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        // Nested at least three levels: root → tray → socket → our icon.
        if (line.contains("\"Tolvan\": (\"tolvan\" \"Tolvan\")") && line.startsWith("              "))
            return true;
    }
    return false;
}

qint64 statusField(qint64 pid, const QByteArray& field, const QString& task = {})
{
    QFile file(task.isEmpty() ? QString("/proc/%1/status").arg(pid) : task + "/status");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Context switches of each thread now, by thread id: each one is a wake-up.
QHash<QString, qint64> switchesByThread(qint64 pid)
{
    QHash<QString, qint64> counts;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = tasks.filePath(task);
        const qint64 voluntary = statusField(pid, "voluntary_ctxt_switches", path);
        const qint64 forced = statusField(pid, "nonvoluntary_ctxt_switches", path);
        if (voluntary >= 0 && forced >= 0)
            counts.insert(task, voluntary + forced);
    }
    return counts;
}

// The wake-ups of every thread that lived in a window of `seconds`: the
// threads are read every 20 ms, and each counts from its reading at the
// window's start (0 for one born later) to its last reading. A thread that
// ends keeps what it had; one that comes and goes between two readings is
// missed, with its few wake-ups.
qint64 wakeupsDuring(qint64 pid, int seconds)
{
    const QHash<QString, qint64> start = switchesByThread(pid);
    QHash<QString, qint64> last = start;
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(20);
        const QHash<QString, qint64> now = switchesByThread(pid);
        for (auto it = now.begin(); it != now.end(); ++it)
            last.insert(it.key(), it.value());
    }
    qint64 total = 0;
    for (auto it = last.begin(); it != last.end(); ++it)
        total += it.value() - start.value(it.key(), 0);
    return total;
}

void BM_SpawnToTrayIcon(benchmark::State& state)
{
    if (!haveDesktop(state))
        return;
    for (auto _ : state) {
        Copy copy;
        QElapsedTimer timer;
        timer.start();
        copy.start();
        while (!iconEmbedded() && timer.elapsed() < 10000)
            QThread::msleep(5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SpawnToTrayIcon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleRssAndWakeups(benchmark::State& state)
{
    if (!haveDesktop(state))
        return;
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        Copy copy;
        copy.start();
        QThread::sleep(3); // the launch's own work settles
        const qint64 pid = copy.process.processId();
        const qint64 wakeups = wakeupsDuring(pid, seconds);
        state.counters["rss_MB"] = double(statusField(pid, "VmRSS")) / 1024.0;
        state.counters["wakeups_per_s"] = double(wakeups) / seconds;
    }
}
BENCHMARK(BM_IdleRssAndWakeups)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SecondLaunchToExit(benchmark::State& state)
{
    if (!haveDesktop(state))
        return;
    Copy first;
    first.start();
    QElapsedTimer ready;
    ready.start();
    while (!QFile::exists(first.runtime.path() + "/tolvan.sock") && ready.elapsed() < 10000)
        QThread::msleep(5);
    for (auto _ : state) {
        QProcess second;
        second.setProcessEnvironment(first.environment());
        second.setStandardOutputFile(QProcess::nullDevice());
        second.start(program(), {});
        second.waitForFinished(5000);
        if (second.exitCode() != 0)
            state.SkipWithError("the second launch failed");
    }
}
BENCHMARK(BM_SecondLaunchToExit)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
