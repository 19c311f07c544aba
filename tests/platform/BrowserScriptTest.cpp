// Browser scripting over the DevTools protocol: a real headless Chromium on
// pages this test serves on loopback, and a fake endpoint (a WebSocket
// server of our own) for what no real browser does on request: junk,
// silence, huge replies, dropped connections and error replies.
#include "platform/DevToolsClient.h"
#include "platform/DevToolsEndpoint.h"
#include "platform/ScriptableBrowser.h"

#include "platform/DevToolsDouble.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(" | ").toStdString() << ']';
}

namespace tolvan {

void PrintTo(const ScriptableBrowser::Answer& answer, std::ostream* out)
{
    static const char* const hints[] = {"notAllowed", "javascriptOff", "innerScroll", "failed"};
    if (answer)
        *out << '"' << answer->toStdString() << '"';
    else
        *out << hints[int(answer.error())];
}

namespace {

using Hint = ScriptableBrowser::Hint;
using Answer = ScriptableBrowser::Answer;

// Serves every GET with `answer(path)`, as HTTP/1.1 with its length.
class LoopbackSite {
public:
    explicit LoopbackSite(std::function<std::pair<QByteArray, QByteArray>(const QByteArray& path)> answer)
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
                    const auto [type, body] = m_answer(line.value(1));
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    std::function<std::pair<QByteArray, QByteArray>(const QByteArray&)> m_answer;
    QTcpServer m_server;
};

QByteArray html(const QByteArray& title)
{
    return "<!doctype html><html><head><title>" + title + "</title></head><body style='height:5000px'>"
           + title + "</body></html>";
}

// Waits until the process's command line holds `part`: a process just
// started may not show its own yet.
void waitForCommandLine(qint32 pid, const QByteArray& part)
{
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const std::optional<DevToolsEndpoint::Process> process = DevToolsEndpoint::process(pid);
            return process && process->arguments.join(' ').contains(part);
        },
        10000));
}

// The answer of a run, waited for on this thread's event loop.
struct Ran {
    std::optional<Answer> answer;
    QStringList log;
    qint64 ms = 0;
};
Ran runIn(const ScriptableBrowser& browser, const QString& script, const std::optional<QString>& title = {},
          int waitMs = 15000)
{
    Ran ran;
    auto lines = std::make_shared<QStringList>();
    QElapsedTimer took;
    took.start();
    QFuture<Answer> future = browser.run(script, title, [lines](const QString& line) { lines->append(line); });
    if (test::waitUntil([&] { return future.isFinished(); }, waitMs) && future.resultCount() == 1)
        ran.answer = future.result();
    ran.ms = took.elapsed();
    ran.log = *lines;
    return ran;
}

// A headless Chromium of its own profile, started with `switches`.
class Chromium {
public:
    explicit Chromium(const QStringList& switches, const QString& address = "about:blank")
    {
        m_process.setProgram("chromium");
        m_process.setArguments(QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                           "--user-data-dir=" + m_profile.path()}
                               + switches + QStringList{address});
        // Its complaints about a missing system bus are no concern here.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        m_process.waitForStarted(10000);
        waitForCommandLine(pid(), "--headless");
    }
    ~Chromium()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    qint32 pid() const { return qint32(m_process.processId()); }
    // The port it chose, once it has written it.
    std::optional<quint16> port()
    {
        std::optional<quint16> found;
        test::waitUntil(
            [&] {
                QFile file(m_profile.filePath("DevToolsActivePort"));
                if (file.open(QIODevice::ReadOnly))
                    found = quint16(file.readLine().trimmed().toUInt());
                return found && *found > 0;
            },
            15000);
        return found;
    }
    ScriptableBrowser browser() const { return {"chromium", "Chromium", pid()}; }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

// One browser method called over a socket of the test's own.
QJsonObject call(quint16 port, const QString& method, const QJsonObject& params)
{
    const std::expected<QString, int> address = DevToolsEndpoint::browserSocket(port, std::chrono::seconds(3));
    if (!address)
        return {};
    QWebSocket socket;
    QJsonObject reply;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value("id").toInt() == 1)
            reply = message;
    });
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        socket.sendTextMessage(QJsonDocument(QJsonObject{{"id", 1}, {"method", method}, {"params", params}})
                                   .toJson(QJsonDocument::Compact));
    });
    socket.open(QUrl(*address));
    test::waitUntil([&] { return !reply.isEmpty(); }, 10000);
    return reply;
}

class BrowserScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        site = new LoopbackSite([](const QByteArray& path) -> std::pair<QByteArray, QByteArray> {
            return {"text/html", html(path == "/back" ? "Back page" : "Front page - Tolvan")};
        });
        const QString base = QString("http://127.0.0.1:%1").arg(site->port());
        chromium = new Chromium({"--remote-debugging-port=0"}, base + "/front");
        port = chromium->port();
        ASSERT_TRUE(port);
        // A second tab, opened behind the first one.
        const QJsonObject made =
            call(*port, "Target.createTarget", {{"url", base + "/back"}, {"background", true}});
        ASSERT_TRUE(made.contains("result")) << QJsonDocument(made).toJson().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [] {
                const auto pages = DevToolsEndpoint::list(*port, std::chrono::seconds(3));
                int loaded = 0;
                for (const DevToolsEndpoint::Target& page : pages.value_or(QList<DevToolsEndpoint::Target>()))
                    loaded += page.title.endsWith("page") || page.title.endsWith("Tolvan");
                return loaded == 2;
            },
            15000));
    }
    static void TearDownTestSuite()
    {
        delete chromium;
        delete site;
    }
    void SetUp() override { DevToolsClient::shared().setCallLimit(DevToolsClient::callLimit); }

    static inline LoopbackSite* site = nullptr;
    static inline Chromium* chromium = nullptr;
    static inline std::optional<quint16> port;
};

TEST_F(BrowserScriptTest, ValuesOfTheFrontTab)
{
    const ScriptableBrowser browser = chromium->browser();
    EXPECT_EQ(browser.app(), browser.pid);
    struct Case {
        QString script;
        QString value;
    };
    const Case cases[] = {
        {"document.title", "Front page - Tolvan"},
        {"1 + 1", "2"},
        {"({a: [1, 'x'], b: null})", R"({"a":[1,"x"],"b":null})"},
        {"undefined", ""},
        {"true", "true"},
        {"String(scrollY)", "0"},
        // Quotes, backslashes and line feeds reach the page as they stand:
        // a line comment would swallow the rest if the lines were joined.
        {"var s = \"d\\\"q\" + 'u\\'q' + '\\\\';\n// a comment\ns + `\n`.length", "d\"qu'q\\1"},
    };
    std::optional<int> open;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        const Ran ran = runIn(browser, c.script);
        ASSERT_TRUE(ran.answer);
        EXPECT_EQ(*ran.answer, Answer(c.value));
        EXPECT_TRUE(ran.log.isEmpty());
        // One connection serves the whole series.
        if (!open)
            open = DevToolsClient::shared().openConnections();
        EXPECT_EQ(DevToolsClient::shared().openConnections(), *open);
    }
}

TEST_F(BrowserScriptTest, TheBackgroundTabIsNeverTheFrontTab)
{
    const ScriptableBrowser browser = chromium->browser();
    // The window's title holds the page's (the browser's name appended).
    EXPECT_EQ(runIn(browser, "document.title", QString("Front page - Tolvan - Chromium")).answer,
              Answer("Front page - Tolvan"));
    const Ran back = runIn(browser, "document.title", QString("Back page"));
    EXPECT_EQ(back.answer, Answer(std::unexpected(Hint::failed)));
    EXPECT_EQ(back.log, QStringList{"browser script: no answer"});
}

TEST_F(BrowserScriptTest, AThrownScriptIsErrorZero)
{
    const Ran ran = runIn(chromium->browser(), "throw new Error('no')");
    EXPECT_EQ(ran.answer, Answer(std::unexpected(Hint::javascriptOff)));
    EXPECT_EQ(ran.log, QStringList{"browser script: error 0"});
}

TEST_F(BrowserScriptTest, NoEndpointIsNotAllowed)
{
    // A real browser started without a debugging port.
    Chromium closed({});
    const Ran real = runIn(closed.browser(), "1");
    EXPECT_EQ(real.answer, Answer(std::unexpected(Hint::notAllowed)));
    EXPECT_EQ(real.log, QStringList{"browser script: not allowed (no debugging port)"});

    // A port on the command line where nothing listens.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 dead = probe.serverPort();
    probe.close();
    test::FakeBrowser refused({QString("--remote-debugging-port=%1").arg(dead)});
    waitForCommandLine(refused.pid(), "--remote-debugging-port");
    const Ran refusedRun = runIn({"chromium", "Chromium", refused.pid()}, "1");
    EXPECT_EQ(refusedRun.answer, Answer(std::unexpected(Hint::notAllowed)));
    EXPECT_EQ(refusedRun.log, QStringList{"browser script: not allowed (no debugging port)"});

    // No process at all: nothing to script.
    EXPECT_EQ(runIn({"chromium", "Chromium", std::nullopt}, "1").answer, Answer(std::unexpected(Hint::failed)));
}

// An endpoint that lists one visible page and answers the script as the
// test says; `reply` gets the script call's id and returns what is sent
// back (none: nothing). Like a browser's, its HTTP answers and its WebSocket
// share one port; /json/version names that port unless `namedPort` says
// otherwise.
class FakeEndpoint {
public:
    using Reply = std::function<void(QWebSocket& socket, qint64 id)>;
    explicit FakeEndpoint(Reply reply, std::optional<quint16> namedPort = std::nullopt)
        : m_reply(std::move(reply))
        , m_namedPort(namedPort)
        , m_sockets("fake", QWebSocketServer::NonSecureMode)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { served(socket); });
        });
        QObject::connect(&m_sockets, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* socket = m_sockets.nextPendingConnection()) {
                origins.append(socket->origin());
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString& text) {
                    const QJsonObject call = QJsonDocument::fromJson(text.toUtf8()).object();
                    const qint64 id = call.value("id").toInteger();
                    const QString method = call.value("method").toString();
                    const QString expression = call.value("params").toObject().value("expression").toString();
                    if (method == "Target.attachToTarget")
                        answer(*socket, id, {{"sessionId", "S1"}});
                    else if (expression == "document.visibilityState")
                        answer(*socket, id, {{"result", QJsonObject{{"type", "string"}, {"value", "visible"}}}});
                    else
                        m_reply(*socket, id);
                });
                QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    static void answer(QWebSocket& socket, qint64 id, const QJsonObject& result)
    {
        socket.sendTextMessage(
            QJsonDocument(QJsonObject{{"id", id}, {"result", result}}).toJson(QJsonDocument::Compact));
    }

    // The Origin of every WebSocket handshake, in order.
    QStringList origins;

private:
    // A whole request: a WebSocket handshake goes to the socket server
    // unread, anything else is a GET of the endpoint's lists.
    void served(QTcpSocket* socket)
    {
        const QByteArray head = socket->peek(64 * 1024);
        if (!head.contains("\r\n\r\n"))
            return;
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (head.toLower().contains("upgrade: websocket")) {
            m_sockets.handleConnection(socket);
            return;
        }
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        const QByteArray path = head.left(head.indexOf("\r\n")).split(' ').value(1);
        const QByteArray body =
            path == "/json/version"
                ? QJsonDocument(QJsonObject{{"webSocketDebuggerUrl", QString("ws://localhost:%1/devtools/browser/x")
                                                                         .arg(m_namedPort.value_or(port()))}})
                      .toJson()
                : test::pages({{"page", "Fake page", "http://fake/"}});
        socket->readAll();
        socket->write(test::http(200, body));
        socket->disconnectFromHost();
    }

    Reply m_reply;
    std::optional<quint16> m_namedPort;
    QWebSocketServer m_sockets;
    QTcpServer m_server; // last: its sockets go before what they use
};

TEST(BrowserScriptFakeTest, WhatAPageCanAnswer)
{
    DevToolsClient::shared().setCallLimit(std::chrono::milliseconds(1500));
    struct Case {
        const char* what;
        FakeEndpoint::Reply reply;
        Answer answer;
        QString line;
    };
    const QString value = "ok";
    const Case cases[] = {
        {"a value", [](QWebSocket& s, qint64 id) { FakeEndpoint::answer(s, id, {{"result", QJsonObject{{"type", "string"}, {"value", "ok"}}}}); },
         Answer(value), {}},
        {"an error reply",
         [](QWebSocket& s, qint64 id) {
             s.sendTextMessage(QJsonDocument(QJsonObject{{"id", id}, {"error", QJsonObject{{"code", -32000}, {"message", "no"}}}})
                                   .toJson(QJsonDocument::Compact));
         },
         std::unexpected(Hint::javascriptOff), "browser script: error -32000"},
        {"junk", [](QWebSocket& s, qint64) { s.sendTextMessage("}{ not JSON"); }, std::unexpected(Hint::failed),
         "browser script: no answer"},
        {"binary", [](QWebSocket& s, qint64) { s.sendBinaryMessage("\x01\x02"); }, std::unexpected(Hint::failed),
         "browser script: no answer"},
        {"silence", [](QWebSocket&, qint64) {}, std::unexpected(Hint::failed), "browser script: no answer"},
        {"another id only",
         [](QWebSocket& s, qint64 id) { FakeEndpoint::answer(s, id + 100, {{"result", QJsonObject{{"value", "x"}}}}); },
         std::unexpected(Hint::failed), "browser script: no answer"},
        // Within the size limit, but more values than any reply of ours
        // holds.
        {"20,000 values",
         [](QWebSocket& s, qint64 id) {
             s.sendTextMessage(QString("{\"id\":%1,\"result\":{\"result\":{\"type\":\"object\",\"value\":[%2]}}}")
                                   .arg(id)
                                   .arg(QString("0,").repeated(20000) + "0"));
         },
         std::unexpected(Hint::failed), "browser script: no answer"},
        {"10 MiB",
         [](QWebSocket& s, qint64 id) {
             FakeEndpoint::answer(s, id, {{"result", QJsonObject{{"type", "string"}, {"value", QString(10 * 1024 * 1024, 'x')}}}});
         },
         std::unexpected(Hint::failed), "browser script: no answer"},
        {"dropped", [](QWebSocket& s, qint64) { s.abort(); }, std::unexpected(Hint::failed),
         "browser script: no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEndpoint endpoint(c.reply);
        test::FakeBrowser browser({QString("--remote-debugging-port=%1").arg(endpoint.port())});
        waitForCommandLine(browser.pid(), "--remote-debugging-port");
        const Ran ran = runIn({"chromium", "Chromium", browser.pid()}, "document.title");
        ASSERT_TRUE(ran.answer);
        EXPECT_EQ(*ran.answer, c.answer);
        EXPECT_EQ(ran.log, c.line.isEmpty() ? QStringList() : QStringList{c.line});
        // The handshake carried no Origin header.
        EXPECT_EQ(endpoint.origins, QStringList{QString()});
    }
    DevToolsClient::shared().setCallLimit(DevToolsClient::callLimit);
}

TEST(BrowserScriptFakeTest, ARefusedSocketIsNotAllowed)
{
    // The endpoint lists a page, but its port answers the WebSocket
    // handshake with plain HTTP.
    LoopbackSite endpoint([](const QByteArray& path) -> std::pair<QByteArray, QByteArray> {
        if (path == "/json/version")
            return {"application/json", R"({"webSocketDebuggerUrl": "ws://localhost/devtools/browser/x"})"};
        return {"application/json", test::pages({{"page", "Fake page", "http://fake/"}})};
    });
    test::FakeBrowser browser({QString("--remote-debugging-port=%1").arg(endpoint.port())});
    waitForCommandLine(browser.pid(), "--remote-debugging-port");
    const Ran ran = runIn({"chromium", "Chromium", browser.pid()}, "1");
    EXPECT_EQ(ran.answer, Answer(std::unexpected(Hint::notAllowed)));
    EXPECT_EQ(ran.log, QStringList{"browser script: not allowed (no debugging port)"});
}

TEST(BrowserScriptFakeTest, TheSocketIsOnlyEverOnTheEndpointsOwnPort)
{
    // Another server's socket, which the endpoint's answer names: the
    // script must not go there.
    const auto says = [](const QString& text) {
        return [text](QWebSocket& s, qint64 id) {
            FakeEndpoint::answer(s, id, {{"result", QJsonObject{{"type", "string"}, {"value", text}}}});
        };
    };
    FakeEndpoint elsewhere(says("elsewhere"));
    FakeEndpoint endpoint(says("ok"), elsewhere.port());
    test::FakeBrowser browser({QString("--remote-debugging-port=%1").arg(endpoint.port())});
    waitForCommandLine(browser.pid(), "--remote-debugging-port");
    const Ran ran = runIn({"chromium", "Chromium", browser.pid()}, "document.title");
    EXPECT_EQ(ran.answer, Answer(QString("ok")));
    EXPECT_EQ(endpoint.origins, QStringList{QString()});
    EXPECT_TRUE(elsewhere.origins.isEmpty());
}

} // namespace
} // namespace tolvan
