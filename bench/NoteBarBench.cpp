// A dictated piece arriving in the note bar's floating panel whose field
// already holds four lines: the merge, the field's new text, the fitting
// height and the panel's new layout (offscreen), median and p99.
#include "core/Preferences.h"
#include "platform/AudioInput.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "speech/DictationController.h"
#include "voice/NoteBar.h"
#include "voice/NoteBarField.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

using namespace tolvan;

namespace {

void BM_ChunkIntoAFourLineField(benchmark::State& state)
{
    Preferences::shared().setNotchHUD(false); // the floating panel
    DictationController voice(DictationController::PlatformParts{[] { return Platform::shared().audioInput(); },
                                                                  [] { return Platform::shared().permissionProbe(); }});
    NoteBar bar(voice, Platform::shared().windowStates());
    bar.show(QRectF(200, 200, 500, 300), QStringLiteral("right Super"), [](const QString&) {});
    bar.field()->setPlainText(QStringLiteral("The footer overlaps the save button on narrow windows and the "
                                             "header wraps into two lines below eight hundred pixels; the "
                                             "sidebar hides the search field when the window is half the "
                                             "screen wide, and the title is cut after twenty characters"));
    QCoreApplication::processEvents();
    std::vector<double> ms;
    int chunk = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar.apply(QStringLiteral("and the dictated piece number %1 arrives").arg(chunk), chunk % 4);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        ++chunk;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["field_px"] = bar.field()->height();
    bar.dismiss(false, false);
}
BENCHMARK(BM_ChunkIntoAFourLineField)->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
