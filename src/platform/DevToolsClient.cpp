#include "platform/DevToolsClient.h"

#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "platform/DevToolsEndpoint.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>

namespace tolvan {

namespace {

using Clock = std::chrono::steady_clock;
using Refusal = DevToolsClient::Refusal;
using Outcome = DevToolsClient::Outcome;

constexpr std::chrono::milliseconds lookupLimit{3000};
// A message comes from whatever listens on the port, so reading it stops at
// a count of values. The replies to our calls are a few dozen values, a
// thrown script's details with its stack some thousand; the scripts' own
// values are a handful.
constexpr JsonNode::Limits messageLimits{16384};

// What one evaluate() call needs until it is answered.
struct Job {
    QPromise<Outcome> promise;
    quint16 port = 0;
    std::optional<QString> windowTitle;
    QString script;
    Clock::time_point deadline;
    bool done = false;
};

// The member `key` of `node`; none when it is missing or `node` is no object.
const JsonNode* member(const JsonNode* node, QLatin1StringView key)
{
    return node ? node->member(key) : nullptr;
}

// The text of a string node; empty for anything else.
QString textOf(const JsonNode* node)
{
    return node && node->type == JsonNode::Type::string ? node->string : QString();
}

// A whole number node's value; `fallback` for anything else.
qint64 integerOf(const JsonNode* node, qint64 fallback)
{
    return node && node->type == JsonNode::Type::number ? node->integer.value_or(fallback) : fallback;
}

// A value as the caller receives it: a string as it is, anything else as
// its JSON text, nothing as "".
QString valueText(const JsonNode* remote)
{
    const JsonNode* value = member(remote, QLatin1StringView("value"));
    if (!value)
        return {};
    if (value->type == JsonNode::Type::string)
        return value->string;
    // What the strict reader accepted the writer always writes (finite
    // numbers, paired surrogates).
    return QString::fromUtf8(JsonWriter::write(value->toValue()).value_or(QByteArray()));
}

// The pages whose title and the window's title contain one another (all
// pages without a window title), in the endpoint's order.
QStringList candidates(const QList<DevToolsEndpoint::Target>& targets, const std::optional<QString>& windowTitle)
{
    QStringList ids;
    for (const DevToolsEndpoint::Target& target : targets) {
        if (target.type != u"page" || target.id.isEmpty())
            continue;
        if (windowTitle && !windowTitle->isEmpty()) {
            const QString& title = target.title;
            if (title.isEmpty() || (!title.contains(*windowTitle) && !windowTitle->contains(title)))
                continue;
        }
        ids.append(target.id);
    }
    return ids;
}

} // namespace

// The client's thread: its connections and the calls in flight. Every
// member runs on that thread.
class DevToolsWorker : public QObject {
public:
    ~DevToolsWorker() override
    {
        const QList<std::shared_ptr<Connection>> all = m_connections.values();
        for (const std::shared_ptr<Connection>& c : all)
            drop(c, Refusal::noAnswer);
    }

    std::atomic<qint64> callLimitMs{DevToolsClient::callLimit.count()};
    int openConnections() const { return int(m_connections.size()); }

    void run(const std::shared_ptr<Job>& job)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job->deadline - Clock::now());
        QTimer::singleShot(std::max<qint64>(left.count(), 0), this,
                           [this, job] { finish(job, Refusal::noAnswer); });

        // A script the protocol's JSON cannot carry (a lone UTF-16
        // surrogate) gets no answer rather than a changed script.
        if (!JsonWriter::write(job->script)) {
            finish(job, Refusal::noAnswer);
            return;
        }
        const std::expected<QList<DevToolsEndpoint::Target>, DevToolsEndpoint::Error> targets =
            DevToolsEndpoint::list(job->port, std::min(lookupLimit, left));
        if (!targets) {
            finish(job, targets.error() == ECONNREFUSED ? Refusal::noEndpoint : Refusal::noAnswer);
            return;
        }
        const QStringList ids = candidates(*targets, job->windowTitle);
        if (ids.isEmpty() || job->done) {
            finish(job, Refusal::noAnswer);
            return;
        }
        const std::shared_ptr<Connection> c = connection(job);
        if (!c)
            return;
        c->jobs.append(job);
        c->idle.stop();
        whenOpen(c, [this, c, job, ids] { attach(c, job, ids); });
    }

private:
    struct Connection {
        quint16 port = 0;
        std::unique_ptr<QWebSocket> socket;
        bool open = false;
        qint64 nextId = 1;
        QHash<qint64, std::function<void(const JsonNode&)>> replies;
        QHash<QString, QString> sessions; // target id → session id
        QList<std::function<void()>> waiting;
        QList<std::shared_ptr<Job>> jobs;
        QTimer idle;
    };

    void finish(const std::shared_ptr<Job>& job, Outcome outcome)
    {
        if (job->done)
            return;
        job->done = true;
        job->promise.addResult(std::move(outcome));
        job->promise.finish();
        if (const auto it = m_connections.find(job->port); it != m_connections.end()) {
            const std::shared_ptr<Connection>& c = *it;
            c->jobs.removeAll(job);
            if (c->jobs.isEmpty())
                c->idle.start(DevToolsClient::idleLimit);
        }
    }
    void finish(const std::shared_ptr<Job>& job, Refusal refusal, int code = 0)
    {
        QString line;
        switch (refusal) {
        case Refusal::noEndpoint: line = QStringLiteral("browser script: not allowed (no debugging port)"); break;
        case Refusal::scriptError: line = QStringLiteral("browser script: error %1").arg(code); break;
        case Refusal::noAnswer: line = QStringLiteral("browser script: no answer"); break;
        }
        finish(job, Outcome{std::unexpected(refusal), code, line});
    }

    // The open connection to the job's browser, or a new one on its way;
    // none (the job answered) when the browser's own socket is not listed.
    std::shared_ptr<Connection> connection(const std::shared_ptr<Job>& job)
    {
        if (const auto it = m_connections.find(job->port); it != m_connections.end())
            return *it;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job->deadline - Clock::now());
        const std::expected<QString, DevToolsEndpoint::Error> address =
            DevToolsEndpoint::browserSocket(job->port, std::min(lookupLimit, left));
        if (!address) {
            finish(job, address.error() == ECONNREFUSED ? Refusal::noEndpoint : Refusal::noAnswer);
            return nullptr;
        }
        auto c = std::make_shared<Connection>();
        c->port = job->port;
        // No origin: Chromium refuses a handshake from an origin it was not
        // told to allow, and a missing Origin header is what it accepts.
        c->socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::VersionLatest);
        c->socket->setMaxAllowedIncomingMessageSize(quint64(DevToolsClient::replyLimit));
        c->socket->setMaxAllowedIncomingFrameSize(quint64(DevToolsClient::replyLimit));
        c->idle.setSingleShot(true);
        const std::weak_ptr<Connection> weak = c;
        QObject::connect(&c->idle, &QTimer::timeout, this, [this, weak] {
            if (const auto c = weak.lock(); c && c->jobs.isEmpty())
                drop(c, Refusal::noAnswer);
        });
        QObject::connect(c->socket.get(), &QWebSocket::connected, this, [weak] {
            const auto c = weak.lock();
            if (!c)
                return;
            c->open = true;
            for (const std::function<void()>& next : std::exchange(c->waiting, {}))
                next();
        });
        QObject::connect(c->socket.get(), &QWebSocket::disconnected, this, [this, weak] {
            if (const auto c = weak.lock())
                drop(c, c->open ? Refusal::noAnswer : Refusal::noEndpoint);
        });
        QObject::connect(c->socket.get(), &QWebSocket::textMessageReceived, this,
                         [this, weak](const QString& text) {
                             if (const auto c = weak.lock())
                                 received(c, text.toUtf8());
                         });
        QObject::connect(c->socket.get(), &QWebSocket::binaryMessageReceived, this, [this, weak](const QByteArray&) {
            // The protocol speaks JSON text only: a peer that sends
            // anything else is not one to trust with the next reply.
            if (const auto c = weak.lock())
                drop(c, Refusal::noAnswer);
        });
        // Only the path is taken from the answer: the browser's socket is on
        // the port its endpoint was found on, at 127.0.0.1, and a server on
        // that port does not get to send the connection anywhere else.
        const QUrl named(*address);
        QUrl url;
        url.setScheme(QStringLiteral("ws"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(job->port);
        url.setPath(named.path());
        m_connections.insert(job->port, c);
        c->socket->open(url);
        return c;
    }

    void whenOpen(const std::shared_ptr<Connection>& c, std::function<void()> next)
    {
        if (c->open)
            next();
        else
            c->waiting.append(std::move(next));
    }

    // Ends a connection and every call that waits on it.
    void drop(const std::shared_ptr<Connection>& c, Refusal refusal)
    {
        if (const auto it = m_connections.find(c->port); it != m_connections.end() && *it == c)
            m_connections.erase(it);
        c->replies.clear();
        c->waiting.clear();
        c->idle.stop();
        for (const std::shared_ptr<Job>& job : std::exchange(c->jobs, {}))
            finish(job, refusal);
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            // Deleted once its own signals are delivered.
            c->socket.release()->deleteLater();
        }
        // The connection may be ending inside one of its own timer's
        // signals: it goes once that has returned.
        QMetaObject::invokeMethod(this, [c] {}, Qt::QueuedConnection);
    }

    void received(const std::shared_ptr<Connection>& c, const QByteArray& text)
    {
        const std::optional<JsonNode> message = JsonNode::parse(text, messageLimits);
        if (!message || message->type != JsonNode::Type::object) {
            drop(c, Refusal::noAnswer);
            return;
        }
        if (const JsonNode* id = message->member(QLatin1StringView("id"))) {
            // Replies to calls that gave up already find nobody waiting.
            const auto reply = c->replies.take(integerOf(id, -1));
            if (reply)
                reply(*message);
            return;
        }
        if (textOf(message->member(QLatin1StringView("method"))) == u"Target.detachedFromTarget") {
            const QString session =
                textOf(member(message->member(QLatin1StringView("params")), QLatin1StringView("sessionId")));
            for (auto it = c->sessions.begin(); it != c->sessions.end();)
                it = it.value() == session ? c->sessions.erase(it) : std::next(it);
        }
    }

    void send(const std::shared_ptr<Connection>& c, const QString& method, const QJsonObject& params,
              const QString& session, std::function<void(const JsonNode&)> reply)
    {
        const qint64 id = c->nextId++;
        QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
        if (!session.isEmpty())
            message.insert(QLatin1String("sessionId"), session);
        // Every text in it is one the browser sent or a script run() let
        // through, so it is always written.
        const std::expected<QByteArray, JsonWriter::Error> bytes = JsonWriter::write(message);
        if (!bytes)
            return;
        c->replies.insert(id, std::move(reply));
        c->socket->sendTextMessage(QString::fromUtf8(*bytes));
    }

    // Sessions for the candidates that have none yet, then the visibility
    // of every candidate.
    void attach(const std::shared_ptr<Connection>& c, const std::shared_ptr<Job>& job, const QStringList& ids)
    {
        if (job->done)
            return;
        QStringList missing;
        for (const QString& id : ids)
            if (!c->sessions.contains(id))
                missing.append(id);
        if (missing.isEmpty()) {
            checkVisible(c, job, ids);
            return;
        }
        auto left = std::make_shared<qsizetype>(missing.size());
        for (const QString& id : missing)
            send(c, QStringLiteral("Target.attachToTarget"), {{"targetId", id}, {"flatten", true}}, {},
                 [this, c, job, ids, id, left](const JsonNode& reply) {
                     const QString session = textOf(
                         member(reply.member(QLatin1StringView("result")), QLatin1StringView("sessionId")));
                     if (!session.isEmpty())
                         c->sessions.insert(id, session);
                     if (--*left == 0)
                         checkVisible(c, job, ids);
                 });
    }

    void checkVisible(const std::shared_ptr<Connection>& c, const std::shared_ptr<Job>& job, const QStringList& ids)
    {
        if (job->done)
            return;
        // Asked of every candidate at once; the first visible one in the
        // endpoint's order wins.
        auto visible = std::make_shared<QList<int>>(ids.size(), -1);
        auto left = std::make_shared<qsizetype>(0);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString session = c->sessions.value(ids[i]);
            if (session.isEmpty()) {
                (*visible)[i] = 0;
                continue;
            }
            ++*left;
            send(c, QStringLiteral("Runtime.evaluate"),
                 {{"expression", "document.visibilityState"}, {"returnByValue", true}}, session,
                 [this, c, job, ids, i, visible, left](const JsonNode& reply) {
                     const JsonNode* result = reply.member(QLatin1StringView("result"));
                     (*visible)[i] = valueText(member(result, QLatin1StringView("result"))) == u"visible";
                     if (reply.member(QLatin1StringView("error")))
                         c->sessions.remove(ids[i]); // a session the browser no longer knows
                     if (--*left == 0)
                         chosen(c, job, ids, *visible);
                 });
        }
        if (*left == 0)
            chosen(c, job, ids, *visible);
    }

    void chosen(const std::shared_ptr<Connection>& c, const std::shared_ptr<Job>& job, const QStringList& ids,
                const QList<int>& visible)
    {
        if (job->done)
            return;
        const qsizetype front = visible.indexOf(1);
        if (front < 0) {
            finish(job, Refusal::noAnswer);
            return;
        }
        send(c, QStringLiteral("Runtime.evaluate"), {{"expression", job->script}, {"returnByValue", true}},
             c->sessions.value(ids[front]), [this, job](const JsonNode& reply) {
                 if (const JsonNode* error = reply.member(QLatin1StringView("error"))) {
                     finish(job, Refusal::scriptError,
                            int(integerOf(member(error, QLatin1StringView("code")), 0)));
                     return;
                 }
                 const JsonNode* result = reply.member(QLatin1StringView("result"));
                 if (member(result, QLatin1StringView("exceptionDetails"))) {
                     finish(job, Refusal::scriptError, 0);
                     return;
                 }
                 finish(job, Outcome{valueText(member(result, QLatin1StringView("result"))), 0, {}});
             });
    }

    QHash<quint16, std::shared_ptr<Connection>> m_connections;
};

namespace {

DevToolsClient* theClient = nullptr;

} // namespace

DevToolsClient& DevToolsClient::shared()
{
    static QMutex made;
    QMutexLocker lock(&made);
    if (!theClient) {
        theClient = new DevToolsClient;
        // Its thread and sockets go while the application still exists.
        qAddPostRoutine([] {
            delete theClient;
            theClient = nullptr;
        });
    }
    return *theClient;
}

DevToolsClient::DevToolsClient()
{
    m_thread.setObjectName(QStringLiteral("DevTools"));
    m_worker = new DevToolsWorker;
    m_worker->moveToThread(&m_thread);
}

DevToolsClient::~DevToolsClient()
{
    if (m_thread.isRunning()) {
        DevToolsWorker* worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_worker;
    }
}

void DevToolsClient::start()
{
    static QMutex starting;
    QMutexLocker lock(&starting);
    if (!m_thread.isRunning())
        m_thread.start();
}

QFuture<Outcome> DevToolsClient::evaluate(quint16 port, const std::optional<QString>& windowTitle,
                                          const QString& script)
{
    start();
    auto job = std::make_shared<Job>();
    job->port = port;
    job->windowTitle = windowTitle;
    job->script = script;
    job->deadline = Clock::now() + std::chrono::milliseconds(m_worker->callLimitMs.load());
    job->promise.start();
    QFuture<Outcome> future = job->promise.future();
    DevToolsWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, job] { worker->run(job); }, Qt::QueuedConnection);
    return future;
}

void DevToolsClient::setCallLimit(std::chrono::milliseconds limit)
{
    m_worker->callLimitMs = limit.count();
}

int DevToolsClient::openConnections()
{
    start();
    int n = 0;
    DevToolsWorker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, &n] { n = worker->openConnections(); }, Qt::BlockingQueuedConnection);
    return n;
}

} // namespace tolvan
