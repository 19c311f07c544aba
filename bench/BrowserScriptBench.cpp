// A script in the front tab of a headless Chromium on an open connection:
// ScriptableBrowser::run("String(scrollY)"), beside the floor of a bare
// Runtime.evaluate round trip over a WebSocket of the bench's own to the
// same tab.
#include "EventLoopWait.h"

#include "platform/DevToolsEndpoint.h"
#include "platform/ScriptableBrowser.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>

#include <memory>

using namespace tolvan;

namespace {

struct Browser {
    Browser()
    {
        process.setProgram("chromium");
        process.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                              "--remote-debugging-port=0", "--user-data-dir=" + profile.path(),
                              "data:text/html,<title>Bench</title><body style='height:9000px'>page</body>"});
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        process.waitForStarted(10000);
        bench::waitFor(
            [&] {
                QFile file(profile.filePath("DevToolsActivePort"));
                if (file.open(QIODevice::ReadOnly))
                    port = quint16(file.readLine().trimmed().toUInt());
                const std::optional<DevToolsEndpoint::Process> p = DevToolsEndpoint::process(qint32(process.processId()));
                return port > 0 && p && p->arguments.join(' ').contains("--headless");
            },
            20000);
    }
    ~Browser()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(3000);
    }
    QTemporaryDir profile;
    QProcess process;
    quint16 port = 0;
};

Browser& theBrowser()
{
    static Browser browser;
    return browser;
}

void BM_BrowserRun(benchmark::State& state)
{
    Browser& b = theBrowser();
    const ScriptableBrowser browser{"chromium", "Chromium", false, qint32(b.process.processId())};
    const auto once = [&] {
        QFuture<ScriptableBrowser::Answer> answer = browser.run("String(scrollY)");
        bench::waitFor([&] { return answer.isFinished(); }, 10000);
        return answer.isFinished() && answer.resultCount() == 1 && answer.result().has_value();
    };
    if (!once()) { // opens the connection
        state.SkipWithError("no answer from the browser");
        return;
    }
    for (auto _ : state)
        if (!once())
            state.SkipWithError("no answer from the browser");
}
BENCHMARK(BM_BrowserRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: a socket straight to the tab and one evaluate per iteration.
void BM_BareEvaluate(benchmark::State& state)
{
    Browser& b = theBrowser();
    QString address;
    for (const QJsonValue& target : DevToolsEndpoint::list(b.port, std::chrono::seconds(3)).value_or(QJsonArray()))
        if (target.toObject().value("type") == "page")
            address = target.toObject().value("webSocketDebuggerUrl").toString();
    QWebSocket socket;
    qint64 answered = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { answered = QJsonDocument::fromJson(text.toUtf8())["id"].toInteger(); });
    socket.open(QUrl(address));
    if (address.isEmpty() || !bench::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000)) {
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
