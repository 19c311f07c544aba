#include "platform/SystemKeyring.h"

namespace tolvan {

SystemKeyring::SystemKeyring(Keyring& secrets, std::function<bool()> secretsRunning, Keyring& files)
    : m_secrets(secrets)
    , m_secretsRunning(std::move(secretsRunning))
    , m_files(files)
{
}

std::expected<QByteArray, Keyring::Status> SystemKeyring::read(const QString& service, const QString& account)
{
    Status secretsStatus = Status::itemNotFound;
    if (m_secretsRunning()) {
        auto item = m_secrets.read(service, account);
        if (item)
            return item;
        secretsStatus = item.error();
    }
    auto item = m_files.read(service, account);
    if (item || item.error() != Status::itemNotFound)
        return item;
    // "Not found" only when no store that was asked had trouble answering.
    return std::unexpected(secretsStatus);
}

Keyring::Status SystemKeyring::add(const QString& service, const QString& account, const QByteArray& secret)
{
    // Only a definite "no such item" from every store that is up lets the
    // add go ahead.
    const bool secretsRunning = m_secretsRunning();
    for (Keyring* store : {secretsRunning ? &m_secrets : nullptr, &m_files}) {
        if (!store)
            continue;
        const auto existing = store->read(service, account);
        if (existing)
            return Status::duplicateItem;
        if (existing.error() != Status::itemNotFound)
            return existing.error();
    }
    return secretsRunning ? m_secrets.add(service, account, secret) : m_files.add(service, account, secret);
}

Keyring::Place SystemKeyring::place()
{
    return m_secretsRunning() ? m_secrets.place() : m_files.place();
}

void SystemKeyring::unlock(const QStringList& services, QObject* context, std::function<void(bool unlocked)> done)
{
    if (m_secretsRunning())
        m_secrets.unlock(services, context, std::move(done));
    else
        done(true);
}

Keyring::Status SystemKeyring::remove(const QString& service, const QString& account)
{
    const Status fromSecrets = m_secretsRunning() ? m_secrets.remove(service, account) : Status::itemNotFound;
    const Status fromFiles = m_files.remove(service, account);
    if (fromSecrets == Status::success || fromFiles == Status::success)
        return Status::success;
    return fromSecrets != Status::itemNotFound ? fromSecrets : fromFiles;
}

} // namespace tolvan
