#pragma once

#include "core/EnumText.h"

#include <QDBusConnection>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvan {

// The one place that talks to the desktop's notification server
// (org.freedesktop.Notifications on the session bus). It posts the program's
// few notifications, knows whether a server is there to show them, and hands
// a clicked notification back as its Kind.
//
// Posting never queues: when no server is there, post() says so and the
// caller shows the same news as a toast. A newer notification of a kind
// replaces the older one of that kind on screen.
class Notify : public QObject {
    Q_OBJECT

public:
    enum class Kind { speechReady, edits, update, editDone };

    // On the session bus, made on first use on the main thread.
    static Notify& shared();

    explicit Notify(QDBusConnection bus, QObject* parent = nullptr);
    ~Notify() override;

    // True: a server answers; false: none does; none: not asked yet.
    std::optional<bool> allowed() const { return m_allowed; }

    // Called on the main thread when the user clicks a notification of ours.
    std::function<void(Kind)> onOpen;

    // Posts when a server is on the bus and allowed() is not false (before
    // the first answer, once the server has said what it can do), and
    // returns true; otherwise posts nothing and returns false (a server that
    // has left also turns allowed() to false).
    bool post(Kind kind, const QString& title, const QString& body);

    // Listens for clicks, then refreshes. Called once at launch after onOpen is set.
    void start();

    // Asks the server who it is (which also starts a server the bus can
    // activate) and what it can do; publishes allowed() even when unchanged.
    QFuture<void> refresh();

    // The desktop has no notification permission to ask for: refreshes only.
    void askIfNotYet();

signals:
    void allowedChanged();

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Message {
        QString title;
        QString body;
    };

    void send(Kind kind, const Message& message);
    void setAllowed(std::optional<bool> allowed);
    // Whose capabilities are known follows the owner of the name.
    void follow(const QString& owner);
    void forgetServer();
    void readCapabilities(const QString& owner, std::function<void()> done);
    void sendWaiting();

    QDBusConnection m_bus;
    std::optional<bool> m_allowed;
    // The server the capabilities below are of, by its unique name on the
    // bus; empty until they are read, and again once another owns the name.
    QString m_server;
    QString m_reading; // the owner whose capabilities are being asked for
    bool m_hasActions = false;
    // The server reads markup in a body ("body-markup", or links in it): a
    // body is escaped for it, so that a name cannot become a link or hide
    // the text after it.
    bool m_bodyMarkup = false;
    bool m_listening = false;
    QHash<Kind, uint> m_lastId;             // the notification on screen, per kind
    QHash<Kind, bool> m_inFlight;           // a post of the kind awaits its id
    // The newest post of a kind made meanwhile, or before the capabilities
    // of the server that owns the name now are known.
    QHash<Kind, Message> m_next;
};

QString toString(Notify::Kind kind);
template <>
std::optional<Notify::Kind> fromString<Notify::Kind>(QStringView text);

} // namespace tolvan
