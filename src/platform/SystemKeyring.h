#pragma once

#include "platform/Keyring.h"

#include <functional>

namespace tolvan {

// The keyring the program uses: the Secret Service while it runs, the file
// store otherwise, and both consulted on every call. A read takes the item
// from whichever holds it (the Secret Service first); an add is refused when
// either holds the item, or when either cannot say for sure that it does
// not. So a key made in the file store while no Secret Service ran stays the
// key once one runs, and a keyring that is locked or slow to answer never
// leads to a second key beside the first.
class SystemKeyring final : public Keyring {
public:
    // `secretsRunning` is asked at every call: the Secret Service may come
    // and go while the program runs.
    SystemKeyring(Keyring& secrets, std::function<bool()> secretsRunning, Keyring& files);

    std::expected<QByteArray, Status> read(const QString& service, const QString& account) override;
    Status add(const QString& service, const QString& account, const QByteArray& secret) override;
    // Removes the item from both; success when either held it.
    Status remove(const QString& service, const QString& account) override;
    // The Secret Service's while it runs, else the file store's.
    Place place() override;
    // The Secret Service's while it runs; the file store has no lock.
    void unlock(const QStringList& services, QObject* context, std::function<void(bool unlocked)> done) override;

private:
    Keyring& m_secrets;
    std::function<bool()> m_secretsRunning;
    Keyring& m_files;
};

} // namespace tolvan
