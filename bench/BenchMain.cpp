// The main of every benchmark: a private home, a Qt widgets application on the
// offscreen platform (fonts and painting work without a display), then
// Google Benchmark. Benchmarks never touch the real user's files.
#include "foundation/ProcessTuning.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    // The heap as the program has it, so its parts are measured as they run there.
    tolvan::ProcessTuning::fixHeapLimits();

    QTemporaryDir root(QDir::tempPath() + "/tolvan-bench-XXXXXX");
    if (!root.isValid())
        return 2;
    const QByteArray home = (root.path() + "/home").toUtf8();
    QDir().mkpath(root.path() + "/home");
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QString runtime = root.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }

    // As in the app, Qt's glyph cache keeps its own limit: raised, large
    // text is not drawn at all and its timings would measure nothing.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tolvan");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
