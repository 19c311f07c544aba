#pragma once

#include "platform/Keyring.h"

#include <chrono>

namespace tolvan {

// The desktop's keyring (GNOME Keyring, KWallet …) through the Secret Service
// API, by way of QtKeychain. QtKeychain's insecure fallback (a settings file)
// stays off: where no keyring runs, the caller uses the file store instead.
//
// The Secret Service has no "add only": a store replaces an item with the
// same attributes. add() therefore writes only where no item is, and
// refuses on any other answer.
//
// No call unlocks anything: an item behind a lock answers denied, and an
// add into a locked collection too. unlock() alone puts up the desktop's
// prompt, awaited over D-Bus without holding a thread.
//
// Calls block the calling thread (any thread) until the keyring answers or
// the time-out passes, without running an event loop: the jobs run on a
// keyring thread of their own, one call after the other. A call that timed
// out answers "unavailable"; should its write still land, it lands before
// any later call reads, so a later add finds it and never replaces it.
class SecretServiceKeyring final : public Keyring {
public:
    // How long one call may wait for the keyring (the calls queued before it
    // count).
    explicit SecretServiceKeyring(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // True while org.freedesktop.secrets is owned on the session bus or can
    // be started there.
    static bool isRunning();
    // Whether the collection new items go to (the "default" alias) is
    // locked: a fresh login that did not unlock it, or an unlock prompt
    // that was dismissed. Blocking, a few seconds at most; false when the
    // service does not say.
    static bool isLocked();
    // Whether the Secret Service, already running, keeps any item of these
    // services, locked or not. Asked without unlocking or starting anything.
    static bool holdsItems(const QStringList& services);

    std::expected<QByteArray, Status> read(const QString& service, const QString& account) override;
    Status add(const QString& service, const QString& account, const QByteArray& secret) override;
    Status remove(const QString& service, const QString& account) override;
    // none while no Secret Service runs, locked while isLocked().
    Place place() override;
    // The locked items of `services` and the locked collection new items go
    // to, in one prompt; one prompt at a time for the whole process.
    void unlock(const QStringList& services, QObject* context, std::function<void(bool unlocked)> done) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace tolvan
