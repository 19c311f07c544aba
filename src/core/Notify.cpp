#include "core/Notify.h"

#include <array>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QPromise>
#include <QVariantMap>

#include <memory>

namespace tolvan {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// A call to the name, or to one owner of it by its unique name.
QDBusMessage call(const QString& method, const QString& to = service)
{
    return QDBusMessage::createMethodCall(to, path, interface, method);
}

// A body as a server that reads markup shows the text itself: the markup of
// notification bodies is a small XML, where these three are all that starts
// a tag or an entity.
QString escapedBody(const QString& body)
{
    QString escaped;
    escaped.reserve(body.size());
    for (const QChar c : body) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString toString(Notify::Kind kind)
{
    switch (kind) {
    case Notify::Kind::speechReady: return QStringLiteral("speechReady");
    case Notify::Kind::edits: return QStringLiteral("edits");
    case Notify::Kind::update: return QStringLiteral("update");
    case Notify::Kind::editDone: return QStringLiteral("editDone");
    }
    return {};
}

template <>
std::optional<Notify::Kind> fromString<Notify::Kind>(QStringView text)
{
    using Kind = Notify::Kind;
    return caseNamed<Kind>(text, std::array{Kind::speechReady, Kind::edits, Kind::update, Kind::editDone});
}

Notify& Notify::shared()
{
    static Notify* notify = new Notify(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *notify;
}

Notify::Notify(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // The name changes hands when the desktop's server is replaced or
    // restarted; the new one is asked what it can do before it is sent
    // anything.
    auto* owners = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { follow(owner); });
}

Notify::~Notify() = default;

void Notify::start()
{
    if (!m_listening && m_bus.isConnected()) {
        m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)));
        m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
        m_listening = true;
    }
    refresh();
}

void Notify::askIfNotYet()
{
    refresh();
}

void Notify::setAllowed(std::optional<bool> allowed)
{
    m_allowed = allowed;
    emit allowedChanged();
}

QFuture<void> Notify::refresh()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (!m_bus.isConnected()) {
        setAllowed(false);
        promise->finish();
        return future;
    }
    // A server that answers who it is shows what we post; a bus without one
    // answers ServiceUnknown.
    auto* info = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetServerInformation"))), this);
    connect(info, &QDBusPendingCallWatcher::finished, this, [this, promise](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (watcher->isError()) {
            m_server.clear();
            m_hasActions = false;
            m_bodyMarkup = false;
            setAllowed(false);
            promise->finish();
            return;
        }
        // The answer comes from the server that owns the name now.
        const QString owner = watcher->reply().service();
        if (owner != m_server)
            forgetServer();
        readCapabilities(owner, [this, promise] {
            setAllowed(true);
            promise->finish();
        });
    });
    return future;
}

void Notify::forgetServer()
{
    m_server.clear();
    m_reading.clear();
    // The notifications on screen went with the server that showed them.
    m_lastId.clear();
}

void Notify::follow(const QString& owner)
{
    if (!owner.isEmpty() && (owner == m_server || owner == m_reading))
        return;
    forgetServer();
    if (!owner.isEmpty())
        readCapabilities(owner, {});
}

void Notify::readCapabilities(const QString& owner, std::function<void()> done)
{
    m_reading = owner;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call(QStringLiteral("GetCapabilities"), owner)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, owner, done = std::move(done)](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                // A newer owner is being read, or none owns the name now.
                if (owner == m_reading) {
                    m_reading.clear();
                    const QDBusPendingReply<QStringList> reply = *watcher;
                    const QStringList capabilities = reply.isError() ? QStringList() : reply.value();
                    m_server = owner;
                    m_hasActions = capabilities.contains(QStringLiteral("actions"));
                    // A server that shows links reads the markup they are
                    // written in.
                    m_bodyMarkup = capabilities.contains(QStringLiteral("body-markup"))
                                   || capabilities.contains(QStringLiteral("body-hyperlinks"));
                    sendWaiting();
                }
                if (done)
                    done();
            });
}

void Notify::sendWaiting()
{
    const QList<Kind> kinds = m_next.keys();
    for (const Kind kind : kinds) {
        if (!m_inFlight.value(kind))
            send(kind, m_next.take(kind));
    }
}

bool Notify::post(Kind kind, const QString& title, const QString& body)
{
    // Not asked yet is not "no": at launch the server's first answers may
    // come after the first news (a loaded machine, a server that starts on
    // demand). A server on the bus then takes the post once it has said what
    // it can do, below; without one, the caller shows its toast.
    if (m_allowed == false)
        return false;
    // The server may have quit since the last refresh; a post into nothing
    // would lose the news that the caller can still show as a toast.
    QDBusConnectionInterface* daemon = m_bus.interface();
    const QDBusReply<QString> owner = daemon ? daemon->serviceOwner(service) : QDBusReply<QString>(QDBusMessage());
    if (!owner.isValid() || owner.value().isEmpty()) {
        setAllowed(false);
        return false;
    }
    const Message message{title, body};
    if (owner.value() != m_server) {
        // Another server took the name since we last asked what the server
        // can do (its word of the change may still be on its way): the post
        // waits for its answer, so that the body is escaped for the server
        // that reads it.
        follow(owner.value());
        m_next.insert(kind, message);
        return true;
    }
    if (m_inFlight.value(kind)) {
        // The id to replace is not known yet; the newest text follows as
        // soon as it is, so one notification of the kind stays on screen.
        m_next.insert(kind, message);
        return true;
    }
    send(kind, message);
    return true;
}

void Notify::send(Kind kind, const Message& message)
{
    QStringList actions;
    if (m_hasActions)
        actions << QStringLiteral("default") << QCoreApplication::translate("Notify", "Open");
    // To the server whose capabilities the body was made for; should it have
    // gone meanwhile, nothing else reads it wrongly.
    QDBusMessage notify = call(QStringLiteral("Notify"), m_server);
    // The summary is plain text by the protocol; only the body may be read
    // as markup.
    const QString body = m_bodyMarkup ? escapedBody(message.body) : message.body;
    notify << QStringLiteral("Tolvan") << m_lastId.value(kind, 0u) << QString() << message.title << body
           << actions << QVariantMap() << qint32(-1);
    m_inFlight.insert(kind, true);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, kind, server = m_server](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                m_inFlight.remove(kind);
                const QDBusPendingReply<uint> reply = *watcher;
                // An id is the server's own: one that has left has no say in what
                // the next server replaces.
                if (!reply.isError() && server == m_server)
                    m_lastId.insert(kind, reply.value());
                // While a new server is being asked, its answer sends what waits.
                if (m_next.contains(kind) && !m_server.isEmpty())
                    send(kind, m_next.take(kind));
            });
}

void Notify::actionInvoked(uint id, const QString& actionKey)
{
    Q_UNUSED(actionKey);
    for (auto it = m_lastId.cbegin(); it != m_lastId.cend(); ++it) {
        if (it.value() == id) {
            if (onOpen)
                onOpen(it.key());
            return;
        }
    }
}

void Notify::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // A closed notification cannot be replaced any more; the next post of
    // its kind starts a new one.
    for (auto it = m_lastId.begin(); it != m_lastId.end(); ++it) {
        if (it.value() == id) {
            m_lastId.erase(it);
            return;
        }
    }
}

} // namespace tolvan
