// Whole-page capture of a real Chromium window (needs the desktop session:
// tests/support/desktop-session build/bench/PageCaptureBench): ten screens
// of 40-pixel bands in a 1280 × 800 viewport, taken by script (browser way)
// and with the wheel; beside them one grab of the viewport as the engine
// reads it, and, as a peer, headless Chromium's own full-page screenshot of
// the same page over DevTools.
#include "EventLoopWait.h"

#include "page/PageCapture.h"
#include "page/PageService.h"
#include "page/PageStitcher.h"
#include "platform/DevToolsClient.h"
#include "platform/DevToolsEndpoint.h"
#include "platform/PageGrabber.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowList.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>

#include <xcb/xcb.h>

#include <cstdlib>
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

struct Chromium {
    explicit Chromium(bool headless, bool port = true)
    {
        QStringList args{"--no-sandbox", "--test-type", "--disable-gpu", "--no-first-run",
                         "--user-data-dir=" + profile.path()};
        if (port)
            args << "--remote-debugging-port=0";
        QFile page(pages.filePath("bands.html"));
        if (page.open(QIODevice::WriteOnly))
            page.write(pageHtml().toUtf8());
        page.close();
        const QString pageAddress = QUrl::fromLocalFile(page.fileName()).toString();
        if (headless)
            args << "--headless" << "--window-size=1280,800" << pageAddress;
        else
            args << "--window-position=0,0" << "--window-size=1280,800" << "--app=" + pageAddress;
        process.setProgram("chromium");
        process.setArguments(args);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        process.waitForStarted(10000);
        if (port)
            bench::waitFor(
                [&] {
                    QFile file(profile.filePath("DevToolsActivePort"));
                    if (file.open(QIODevice::ReadOnly))
                        this->port = quint16(file.readLine().trimmed().toUInt());
                    return this->port > 0;
                },
                20000);
    }
    ~Chromium()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(3000);
    }

    // The client area of its window (the whole viewport in app mode).
    std::optional<QRect> viewport()
    {
        std::optional<QRect> found;
        bench::waitFor(
            [&] {
                const auto windows = Platform::shared().windowList().onScreen();
                for (const WindowList::Window& w : windows.value_or(QList<WindowList::Window>{}))
                    if (w.windowClass == "Chromium" && w.title.contains("Bands"))
                        found = client(w.id);
                return found && found->height() >= 700;
            },
            20000);
        bench::settle(1000); // drawn
        return found;
    }

    std::function<QFuture<ScriptableBrowser::Answer>(const QString&)> script() const
    {
        const quint16 p = port;
        return [p](const QString& text) {
            return DevToolsClient::shared().evaluate(p, QStringLiteral("Bands"), text).then(
                QtFuture::Launch::Sync, [](const DevToolsClient::Outcome& o) -> ScriptableBrowser::Answer {
                    if (o.value)
                        return *o.value;
                    return std::unexpected(ScriptableBrowser::Hint::failed);
                });
        };
    }

    static std::optional<QRect> client(quint32 id)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        std::optional<QRect> rect;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
            auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
            if (g && t)
                rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
            std::free(g);
            std::free(t);
        }
        xcb_disconnect(c);
        return rect;
    }

    QTemporaryDir pages;
    QTemporaryDir profile;
    QProcess process;
    quint16 port = 0;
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
    Chromium chromium(false, browserWay);
    const std::optional<QRect> area = chromium.viewport();
    if (!area) {
        state.SkipWithError("no browser window");
        return;
    }
    const QSize desktop = Platform::shared().screenGrabber()->desktopSize();
    std::optional<ScriptableBrowser> browser;
    if (browserWay)
        browser = ScriptableBrowser{"chromium", "Chromium", false, qint32(chromium.process.processId())};
    int frames = 0;
    for (auto _ : state) {
        PageCapture::Parts parts = PageService::desktopParts(nullptr, QRectF(*area), browser, QStringLiteral("Bands"));
        parts.progress = {};
        if (browserWay)
            parts.script = chromium.script();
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
    Chromium chromium(false, false);
    const std::optional<QRect> area = chromium.viewport();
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
    Chromium chromium(true);
    QString address;
    for (const QJsonValue& target : DevToolsEndpoint::list(chromium.port, std::chrono::seconds(3)).value_or(QJsonArray()))
        if (target.toObject().value("type") == "page")
            address = target.toObject().value("webSocketDebuggerUrl").toString();
    QWebSocket socket;
    qint64 answered = 0;
    qint64 bytes = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
        bytes = reply["result"].toObject()["data"].toString().size();
        answered = reply["id"].toInteger();
    });
    socket.open(QUrl(address));
    if (address.isEmpty() || !bench::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000)) {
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
