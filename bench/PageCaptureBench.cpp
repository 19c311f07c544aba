// Whole-page capture of a real Chromium window (needs the desktop session:
// tests/support/desktop-session build/bench/PageCaptureBench): ten screens
// of 40-pixel bands in a 1280 × 800 viewport, taken by script (browser way)
// and with the wheel; beside them one grab of the viewport as the engine
// reads it, and, as a peer, headless Chromium's own full-page screenshot of
// the same page over DevTools.
#include "Chromium.h"

#include "page/PageCapture.h"
#include "page/PageService.h"
#include "page/PageStitcher.h"
#include "platform/PageGrabber.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebSocket>

#include <memory>

using namespace tolvan;

namespace {

QString pageHtml()
{
    QString html = "<title>Bands</title><style>body{margin:0}header{position:fixed;top:0;left:0;right:0;height:50px;"
                   "background:rgb(204,0,0)}div{height:40px}</style><header></header>";
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<div style='background:rgb(%1,%2,%3)'></div>")
                    .arg((i * 37) % 256)
                    .arg((i * 91) % 256)
                    .arg((i * 53 + 100) % 256);
    return html;
}

// The page written to a file of the bench's own, shown by a Chromium.
struct BandsBrowser {
    explicit BandsBrowser(bench::Chromium::Mode mode, bool port = true)
        : chromium(written(), mode, port)
    {
    }
    QString written()
    {
        QFile page(pages.filePath("bands.html"));
        if (page.open(QIODevice::WriteOnly))
            page.write(pageHtml().toUtf8());
        return QUrl::fromLocalFile(page.fileName()).toString();
    }
    QTemporaryDir pages;
    bench::Chromium chromium;
};

bool onDesktop(benchmark::State& state)
{
    if (Platform::shared().family() != Platform::Family::x11) {
        state.SkipWithError("needs the desktop session");
        return false;
    }
    return true;
}

void capture(benchmark::State& state, bool browserWay)
{
    if (!onDesktop(state))
        return;
    BandsBrowser bands(bench::Chromium::Mode::window, browserWay);
    const bench::Chromium& chromium = bands.chromium;
    const std::optional<QRect> area = chromium.window(QStringLiteral("Bands"));
    if (!area) {
        state.SkipWithError("no browser window");
        return;
    }
    const QSize desktop = Platform::shared().screenGrabber()->desktopSize();
    std::optional<ScriptableBrowser> browser;
    if (browserWay)
        browser = chromium.scriptable();
    int frames = 0;
    for (auto _ : state) {
        PageCapture::Parts parts = PageService::desktopParts(tolvan::Platform::shared(), nullptr, QRectF(*area), browser, QStringLiteral("Bands"));
        parts.progress = {};
        if (browserWay)
            parts.script = chromium.script(QStringLiteral("Bands"));
        PageCapture c(QRectF(*area), QRectF(QPointF(0, 0), QSizeF(desktop)), 1.0, browser, parts);
        QFuture<PageCapture::Outcome> run = c.run();
        bench::waitFor([&] { return run.isFinished(); }, 60000);
        if (!run.isFinished() || !run.result() || run.result()->way != (browserWay ? PageCapture::Way::browser
                                                                                     : PageCapture::Way::wheel)) {
            state.SkipWithError("the capture failed");
            return;
        }
        frames = run.result()->frames;
    }
    state.counters["frames"] = frames;
}

void BM_PageCaptureBrowser(benchmark::State& state)
{
    capture(state, true);
}
BENCHMARK(BM_PageCaptureBrowser)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();

void BM_PageCaptureWheel(benchmark::State& state)
{
    capture(state, false);
}
BENCHMARK(BM_PageCaptureWheel)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();

// One grab of the viewport and the rows the engine compares, per frame
// at least three of each.
void BM_PageGrab(benchmark::State& state)
{
    if (!onDesktop(state))
        return;
    BandsBrowser bands(bench::Chromium::Mode::window, false);
    const std::optional<QRect> area = bands.chromium.window(QStringLiteral("Bands"));
    if (!area) {
        state.SkipWithError("no browser window");
        return;
    }
    const std::unique_ptr<PageGrabber> grabber = Platform::shared().pageGrabber();
    const PageGrabber::Setup setup = grabber->prepare(*area, {});
    state.SetLabel(setup.way == PageGrabber::Way::window ? "window" : "root");
    for (auto _ : state) {
        const auto image = grabber->grab();
        if (!image) {
            state.SkipWithError("grab failed");
            return;
        }
        benchmark::DoNotOptimize(PageStitcher::read(*image));
    }
    grabber->finish();
}
BENCHMARK(BM_PageGrab)->Unit(benchmark::kMillisecond);

// The peer: headless Chromium's own full-page screenshot of the same page.
void BM_HeadlessFullPage(benchmark::State& state)
{
    BandsBrowser bands(bench::Chromium::Mode::headless);
    QWebSocket socket;
    qint64 answered = 0;
    qint64 bytes = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
        bytes = reply["result"].toObject()["data"].toString().size();
        answered = reply["id"].toInteger();
    });
    if (!bands.chromium.openPageSocket(socket)) {
        state.SkipWithError("no socket to the tab");
        return;
    }
    qint64 id = 0;
    for (auto _ : state) {
        ++id;
        socket.sendTextMessage(
            QJsonDocument(QJsonObject{{"id", id},
                                      {"method", "Page.captureScreenshot"},
                                      {"params", QJsonObject{{"format", "png"}, {"captureBeyondViewport", true},
                                                             {"clip", QJsonObject{{"x", 0},
                                                                                  {"y", 0},
                                                                                  {"width", 1280},
                                                                                  {"height", 8000},
                                                                                  {"scale", 1}}}}}})
                .toJson(QJsonDocument::Compact));
        if (!bench::waitFor([&] { return answered == id; }, 30000))
            state.SkipWithError("no answer from the tab");
    }
    state.counters["base64"] = double(bytes);
}
BENCHMARK(BM_HeadlessFullPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
