// The window under an area's centre, as the overlay asks for every area,
// with 50 windows of another application mapped and the point on the lowest,
// so that every window above it is read and passed over: goal 5 ms.
// Run it inside tests/support/desktop-session; without a display it skips.
#include "session/ContextProbe.h"

#include "platform/Platform.h"

#include "../tests/support/WindowMaker.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

namespace {

using tolvan::test::WindowMaker;

void ContextProbeWindowAt(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run inside tests/support/desktop-session)");
        return;
    }
    tolvan::Platform& platform = tolvan::Platform::shared();
    tolvan::ContextProbe::useDesktop(platform.windowList(), platform.desktopApps());
    // The application's desktop entry, as an installed one would be.
    const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(apps);
    QFile entry(apps + "/bench-app.desktop");
    if (entry.open(QIODevice::WriteOnly))
        entry.write("[Desktop Entry]\nType=Application\nName=Bench App\nStartupWMClass=BenchApp\n");
    entry.close();

    WindowMaker maker;
    const QString windowClass = "class=" + WindowMaker::hex("benchapp") + "," + WindowMaker::hex("BenchApp");
    const std::optional<WindowMaker::Made> lowest =
        maker.map({100, 100, 1000, 800}, {windowClass, "title=" + WindowMaker::hex("lowest")});
    if (!lowest) {
        state.SkipWithError(("window maker: " + maker.lastError()).toStdString().c_str());
        return;
    }
    for (int i = 1; i < 50; ++i) {
        // Above the lowest, beside the point.
        const QRect rect(1200 + (i % 7) * 90, 60 + (i / 7) * 120, 80, 100);
        if (!maker.map(rect, {windowClass, "title=" + WindowMaker::hex("window " + QByteArray::number(i))})) {
            state.SkipWithError(("window maker: " + maker.lastError()).toStdString().c_str());
            return;
        }
    }
    const QPointF point = lowest->client.center();
    const std::optional<tolvan::ContextProbe::Window> found = tolvan::ContextProbe::window(point);
    if (!found || found->title != QStringLiteral("lowest") || found->app != QStringLiteral("Bench App")) {
        state.SkipWithError("the lowest window was not found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvan::ContextProbe::window(point));
}
BENCHMARK(ContextProbeWindowAt)->Unit(benchmark::kMillisecond);

} // namespace
