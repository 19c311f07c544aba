#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <expected>
#include <optional>

namespace tolvan {

class DevToolsWorker;

// Scripts the pages of Chromium-family browsers over the DevTools protocol.
// One thread of its own keeps one connection per browser (per debugging
// port) while it is in use and closes it after a while without calls; the
// callers' threads never wait on a browser. Any thread; the thread starts
// at the first call and stops with the application.
class DevToolsClient : public QObject {
    Q_OBJECT

public:
    // Why a script gave no value.
    enum class Refusal {
        noEndpoint,  // nothing listens on the port, or the handshake was refused
        scriptError, // the browser answered an error, or the script threw
        noAnswer,    // no visible page, an unreadable or oversized reply, a time-out, a dropped connection
    };
    struct Outcome {
        std::expected<QString, Refusal> value;
        int code = 0;    // scriptError: the protocol's error code, 0 for a thrown script
        QString logLine; // "browser script: …" for a refusal, empty for a value
    };

    static DevToolsClient& shared();

    // Runs `script` in the front tab of the browser listening on `port`:
    // the first page the endpoint lists (most recently active first) that is
    // visible and whose title and `windowTitle` contain one another (any
    // visible page when there is no title). A string value is the answer,
    // another value its JSON text, none "". All within the call limit.
    QFuture<Outcome> evaluate(quint16 port, const std::optional<QString>& windowTitle, const QString& script);

    // 10 s unless a test shortens it; applies to calls made afterwards.
    void setCallLimit(std::chrono::milliseconds limit);
    // The connections open now; for tests.
    int openConnections();

    static constexpr std::chrono::milliseconds callLimit{10000};
    // How long an unused connection stays open.
    static constexpr std::chrono::milliseconds idleLimit{30000};
    // The largest reply read; a larger one closes the connection.
    static constexpr qsizetype replyLimit = 1024 * 1024;

    DevToolsClient();
    ~DevToolsClient() override;

private:
    void start();

    QThread m_thread;
    DevToolsWorker* m_worker = nullptr; // lives on m_thread
};

} // namespace tolvan
