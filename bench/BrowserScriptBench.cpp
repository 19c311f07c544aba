// A script in the front tab of a headless Chromium on an open connection:
// ScriptableBrowser::run("String(scrollY)"), beside the floor of a bare
// Runtime.evaluate round trip over a WebSocket of the bench's own to the
// same tab.
#include "Chromium.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

using namespace tolvan;
using tolvan::bench::Chromium;
using tolvan::bench::timeAnswers;

namespace {

Chromium& theBrowser()
{
    static Chromium browser("data:text/html,<title>Bench</title><body style='height:9000px'>page</body>",
                            Chromium::Mode::headless);
    return browser;
}

void BM_BrowserRun(benchmark::State& state)
{
    const ScriptableBrowser browser = theBrowser().scriptable();
    timeAnswers(state, [&] { return browser.run("String(scrollY)"); });
}
BENCHMARK(BM_BrowserRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: a socket straight to the tab and one evaluate per iteration.
void BM_BareEvaluate(benchmark::State& state)
{
    QWebSocket socket;
    qint64 answered = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { answered = QJsonDocument::fromJson(text.toUtf8())["id"].toInteger(); });
    if (!theBrowser().openPageSocket(socket)) {
        state.SkipWithError("no socket to the tab");
        return;
    }
    qint64 id = 0;
    for (auto _ : state) {
        ++id;
        socket.sendTextMessage(QJsonDocument(QJsonObject{{"id", id},
                                                         {"method", "Runtime.evaluate"},
                                                         {"params", QJsonObject{{"expression", "String(scrollY)"},
                                                                                {"returnByValue", true}}}})
                                   .toJson(QJsonDocument::Compact));
        if (!bench::waitFor([&] { return answered == id; }, 10000))
            state.SkipWithError("no answer from the tab");
    }
}
BENCHMARK(BM_BareEvaluate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
