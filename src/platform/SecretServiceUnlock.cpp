#include "platform/SecretServiceUnlock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace tolvan {
namespace {

const QString unlockServiceName = QStringLiteral("org.freedesktop.secrets");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");

// The unlock whose prompt is up, if any. Main thread.
QPointer<SecretServiceUnlock>& pending()
{
    static QPointer<SecretServiceUnlock> current;
    return current;
}

} // namespace

SecretServiceUnlock::SecretServiceUnlock()
    : QObject(QCoreApplication::instance())
{
    // The quit does not wait for the user's answer. The prompt is left to
    // the service: gnome-keyring ends at a prompt dismissed by a program on
    // its way out, while one answered after the program is gone does no harm.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        m_prompt.clear();
        finish(false);
    });
}

SecretServiceUnlock::~SecretServiceUnlock() = default;

void SecretServiceUnlock::request(const QStringList& objects, QObject* context, Done done)
{
    if (!QCoreApplication::instance()) {
        done(false);
        return;
    }
    if (SecretServiceUnlock* current = pending()) {
        current->m_waiters.append({context, std::move(done)});
        return;
    }
    auto* unlock = new SecretServiceUnlock;
    pending() = unlock;
    unlock->m_waiters.append({context, std::move(done)});
    unlock->start(objects);
}

void SecretServiceUnlock::start(const QStringList& objects)
{
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    QList<QDBusObjectPath> paths;
    for (const QString& object : objects)
        paths.append(QDBusObjectPath(object));
    QDBusMessage message = QDBusMessage::createMethodCall(unlockServiceName, QStringLiteral("/org/freedesktop/secrets"),
                                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                                          QStringLiteral("Unlock"));
    message.setArguments({QVariant::fromValue(paths)});
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            finish(false);
            return;
        }
        const QString prompt = reply.argumentAt<1>().path();
        // "/": unlocked without asking anybody.
        if (prompt.isEmpty() || prompt == u"/")
            finish(true);
        else
            this->prompt(prompt);
    });
}

void SecretServiceUnlock::prompt(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Listening before the prompt shows, so that its answer cannot pass by.
    if (!bus.connect(unlockServiceName, path, promptInterface, QStringLiteral("Completed"), this,
                     SLOT(completed(bool, QDBusVariant)))) {
        finish(false);
        return;
    }
    m_prompt = path;
    QDBusMessage message = QDBusMessage::createMethodCall(unlockServiceName, path, promptInterface, QStringLiteral("Prompt"));
    // No window of ours to stand over.
    message.setArguments({QString()});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError())
            finish(false);
    });
}

void SecretServiceUnlock::completed(bool dismissed, const QDBusVariant&)
{
    QDBusConnection::sessionBus().disconnect(unlockServiceName, m_prompt, promptInterface, QStringLiteral("Completed"),
                                             this, SLOT(completed(bool, QDBusVariant)));
    m_prompt.clear();
    finish(!dismissed);
}

void SecretServiceUnlock::finish(bool unlocked)
{
    if (std::exchange(m_finished, true))
        return;
    if (pending() == this)
        pending() = nullptr;
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    // Later, on each asker's thread: an answer may lead to another request.
    for (const Waiter& waiter : waiters)
        if (waiter.context)
            QMetaObject::invokeMethod(
                waiter.context, [done = waiter.done, unlocked] { done(unlocked); }, Qt::QueuedConnection);
    deleteLater();
}

} // namespace tolvan
