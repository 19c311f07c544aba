#include "platform/SecretServiceKeyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace tolvan {
namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

Keyring::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return Keyring::Status::success;
    case QKeychain::EntryNotFound: return Keyring::Status::itemNotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied: return Keyring::Status::denied;
    case QKeychain::NoBackendAvailable: return Keyring::Status::unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: break;
    }
    return Keyring::Status::failed;
}

struct Outcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

// Starts the job and waits for it in a local event loop, at most `timeout`.
// The job deletes itself when it finishes, also after a time-out: it then
// only fills an outcome nobody reads any more.
template <typename Job>
std::shared_ptr<Outcome> run(Job* job, std::chrono::milliseconds timeout)
{
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, waiting](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            outcome->data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
        if (waiting)
            waiting->quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

} // namespace

SecretServiceKeyring::SecretServiceKeyring(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

bool SecretServiceKeyring::isRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(secretsName).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return activatable.isValid() && activatable.value().contains(secretsName);
}

std::expected<QByteArray, Keyring::Status> SecretServiceKeyring::read(const QString& service, const QString& account)
{
    if (m_busy || !QCoreApplication::instance())
        return std::unexpected(Status::unavailable);
    m_busy = true;
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const auto outcome = run(job, m_timeout);
    m_busy = false;
    if (!outcome->finished)
        return std::unexpected(Status::unavailable);
    if (outcome->error != QKeychain::NoError)
        return std::unexpected(statusOf(outcome->error));
    return outcome->data;
}

Keyring::Status SecretServiceKeyring::add(const QString& service, const QString& account, const QByteArray& secret)
{
    // Only a definite "no such item" lets the write go ahead: a locked
    // keyring or a failed read could hide an item the write would replace.
    const auto existing = read(service, account);
    if (existing)
        return Status::duplicateItem;
    if (existing.error() != Status::itemNotFound)
        return existing.error();
    if (m_busy || !QCoreApplication::instance())
        return Status::unavailable;
    m_busy = true;
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(secret);
    const auto outcome = run(job, m_timeout);
    m_busy = false;
    if (!outcome->finished)
        return Status::unavailable;
    return statusOf(outcome->error);
}

Keyring::Status SecretServiceKeyring::remove(const QString& service, const QString& account)
{
    // The Secret Service deletes without saying whether anything was there.
    const auto existing = read(service, account);
    if (!existing)
        return existing.error();
    if (m_busy || !QCoreApplication::instance())
        return Status::unavailable;
    m_busy = true;
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const auto outcome = run(job, m_timeout);
    m_busy = false;
    if (!outcome->finished)
        return Status::unavailable;
    return statusOf(outcome->error);
}

} // namespace tolvan
