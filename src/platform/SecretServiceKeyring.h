#pragma once

#include "platform/Keyring.h"

#include <chrono>

namespace tolvan {

// The desktop's keyring (GNOME Keyring, KWallet …) through the Secret Service
// API, by way of QtKeychain. QtKeychain's insecure fallback (a settings file)
// stays off: where no keyring runs, the caller uses the file store instead.
//
// The Secret Service has no "add only": a store replaces an item with the
// same attributes. add() therefore writes only after a read has answered
// "no such item", and refuses on any other answer.
class SecretServiceKeyring final : public Keyring {
public:
    // How long one call may wait for the keyring (an unlock prompt counts).
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // True while org.freedesktop.secrets is owned on the session bus or can
    // be started there.
    static bool isRunning();

    std::expected<QByteArray, Status> read(const QString& service, const QString& account) override;
    Status add(const QString& service, const QString& account, const QByteArray& secret) override;
    Status remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
    // A call waits in a local event loop; a second call arriving from that
    // loop is refused rather than nested.
    bool m_busy = false;
};

} // namespace tolvan
