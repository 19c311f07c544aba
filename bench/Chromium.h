#pragma once

#include "EventLoopWait.h"

#include "platform/DevToolsClient.h"
#include "platform/DevToolsEndpoint.h"
#include "platform/Platform.h"
#include "platform/ScriptableBrowser.h"
#include "platform/WindowList.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <optional>

// A Chromium for the benches that talk to a browser: headless, so that the
// bench needs no desktop, or headed with the page in an app window at the
// desktop's top-left; in a profile of its own, with or without a debugging
// port.
namespace tolvan::bench {

class Chromium {
public:
    enum class Mode { headless, window };

    Chromium(const QString& pageAddress, Mode mode, bool debuggingPort = true)
    {
        QStringList args{"--no-sandbox", "--test-type", "--disable-gpu", "--no-first-run",
                         "--user-data-dir=" + m_profile.path()};
        if (debuggingPort)
            args << "--remote-debugging-port=0";
        if (mode == Mode::headless)
            args << "--headless" << "--window-size=1280,800" << pageAddress;
        else
            args << "--window-position=0,0" << "--window-size=1280,800" << "--app=" + pageAddress;
        m_process.setProgram("chromium");
        m_process.setArguments(args);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        m_process.waitForStarted(10000);
        if (!debuggingPort)
            return;
        // The port written into the profile; a headless browser also has its
        // switches readable on its command line, where ScriptableBrowser
        // looks for them.
        waitFor(
            [&] {
                QFile file(m_profile.filePath("DevToolsActivePort"));
                if (file.open(QIODevice::ReadOnly))
                    m_port = quint16(file.readLine().trimmed().toUInt());
                if (mode == Mode::window)
                    return m_port > 0;
                const std::optional<DevToolsEndpoint::Process> p = DevToolsEndpoint::process(pid());
                return m_port > 0 && p && p->arguments.join(' ').contains("--headless");
            },
            20000);
    }
    ~Chromium()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    qint32 pid() const { return qint32(m_process.processId()); }
    quint16 port() const { return m_port; }
    ScriptableBrowser scriptable() const { return ScriptableBrowser{"chromium", "Chromium", pid()}; }

    // The client area of the headed window whose title holds `title` (the
    // whole viewport in app mode), once it is about its full height and
    // drawn; none after 20 s.
    std::optional<QRect> window(const QString& title) const
    {
        std::optional<QRect> found;
        waitFor(
            [&] {
                const auto windows = Platform::shared().windowList().onScreen();
                for (const WindowList::Window& w : windows.value_or(QList<WindowList::Window>{}))
                    if (w.windowClass == "Chromium" && w.title.contains(title))
                        found = clientRect(w.id);
                return found && found->height() >= 700;
            },
            20000);
        settle(1000); // drawn
        return found;
    }

    // Scripts in the tab titled `title`, straight over the port.
    std::function<QFuture<ScriptableBrowser::Answer>(const QString&)> script(const QString& title) const
    {
        const quint16 p = m_port;
        return [p, title](const QString& text) {
            return DevToolsClient::shared().evaluate(p, title, text).then(
                QtFuture::Launch::Sync, [](const DevToolsClient::Outcome& o) -> ScriptableBrowser::Answer {
                    if (o.value)
                        return *o.value;
                    return std::unexpected(ScriptableBrowser::Hint::failed);
                });
        };
    }

    // A socket of the bench's own to the page's tab, for the floors that
    // speak the protocol bare; whether it connected.
    bool openPageSocket(QWebSocket& socket) const
    {
        // A page's own socket is at /devtools/page/<its id> on the endpoint's
        // port, as Chromium names it in webSocketDebuggerUrl.
        QString address;
        for (const DevToolsEndpoint::Target& target :
             DevToolsEndpoint::list(m_port, std::chrono::seconds(3)).value_or(QList<DevToolsEndpoint::Target>()))
            if (target.type == u"page" && !target.id.isEmpty())
                address = QString("ws://127.0.0.1:%1/devtools/page/%2").arg(m_port).arg(target.id);
        if (address.isEmpty())
            return false;
        socket.open(QUrl(address));
        return waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }

private:
    static std::optional<QRect> clientRect(quint32 id)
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

    QTemporaryDir m_profile;
    QProcess m_process;
    quint16 m_port = 0;
};

// Whether `answer` finishes within 10 s with a value.
template <typename T>
bool answered(QFuture<T> answer)
{
    waitFor([&] { return answer.isFinished(); }, 10000);
    return answer.isFinished() && answer.resultCount() == 1 && answer.result().has_value();
}

// One question to the browser per iteration (`ask` returns its future),
// after one untimed question that opens the connection.
template <typename Ask>
void timeAnswers(benchmark::State& state, Ask ask)
{
    if (!answered(ask())) {
        state.SkipWithError("no answer from the browser");
        return;
    }
    for (auto _ : state)
        if (!answered(ask()))
            state.SkipWithError("no answer from the browser");
}

} // namespace tolvan::bench
