#pragma once

#include "exchange/Identity.h"
#include "platform/Keyring.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>


namespace tolvan {

// The two keys this computer keeps in its keyring, each found or made on
// first use and then held for the life of the process: the identity and the
// at-rest key that seals the tokens in the store files. Items are only ever
// added: one that exists but is not a usable key (wrong length) is left as it
// is, the add of a new key then fails, and the key stays absent until the
// item is removed by hand.
//
// Identity::current() and AtRest::key() ask the shared instance. The
// application hands it the platform's keyring once at start-up (restart());
// tests restart it over a keyring of their own, as a new process would start.
// Until a keyring is handed there are no keys: the identity is absent and the
// at-rest key unknown, each logged.
//
// Asking for a key never asks the user: behind a locked keyring the key is
// absent (the identity's absence logged once for as long as the keyring
// answers the same way). Only
// whenReachable(), which a user's own action calls before it needs the keys,
// may put up the keyring's unlock prompt: a timer or a poll never does.
class DeviceKeys {
public:
    // Why there is no at-rest key.
    enum class Absence {
        // The keyring answered: it holds no usable key and did not take a
        // new one. Tokens may then be written as they are.
        refused,
        // The keyring could not say whether it holds one (locked, a read
        // refused or not answered in time): a key may well exist, so a token
        // must not be written plain.
        unknown,
    };

    explicit DeviceKeys(Keyring& keyring);

    // The process's instance, over the keyring last handed to restart().
    static DeviceKeys& shared();

    // Forgets both keys and uses `keyring` from now on.
    void restart(Keyring& keyring);

    // Both halves or nothing. When the signing key cannot be added, the key
    // agreement key is still read or made, so the next call only has the
    // signing key left to do.
    std::optional<Identity> identity();
    // 32 bytes: an AES-256 key, or why there is none. Each absence is
    // logged, and the next call tries again.
    std::expected<QByteArray, Absence> atRest();
    // The same without the reason.
    std::optional<QByteArray> atRestKey();

    // Runs `then` once the keys can be had without asking the user: at once
    // when they are at hand, or the keyring has nothing locked; else after
    // the keyring's one unlock prompt is answered, whatever the answer (the
    // action then finds the keys, or tells why there are none). Never holds
    // the calling thread meanwhile; nothing runs once `context` is gone.
    void whenReachable(QObject* context, std::function<void()> then);

    // Runs `then` on `context`'s thread, later, each time a key is had again
    // after a call found the keyring unable to say whether it holds it (a
    // locked keyring): after the unlock prompt was answered, or at any later
    // call that gets through. What was read without the keys (tokens kept
    // aside, packages that could not be checked) can then be read again.
    // Until `context` is gone.
    void onKeysBack(QObject* context, std::function<void()> then);
    // Whether a call found a key out of reach (a locked keyring) since the
    // keys were last had: what a store could not open may open later.
    bool outOfReach() const;

    // Where the keys are kept and whether that keyring lets calls through
    // now (Keyring::place(); none before a keyring is handed): asked once
    // the keys were not to be had, to tell the user what to do. Blocking.
    Keyring::Place keyringPlace();
    static QString toString(Keyring::Place place);

private:
    DeviceKeys() = default;
    Keyring* keyring() const;
    // The keyring could not say: a key may exist behind it.
    void markOutOfReach();
    // A key was had: tells the listeners when one was out of reach before.
    void keysHad();

    mutable std::mutex m_mutex; // guards the members below, never held across a keyring call
    Keyring* m_keyring = nullptr;
    std::optional<Identity> m_identity;
    std::optional<QByteArray> m_atRest;
    // What was logged of the last refusal of the identity, until it is had.
    QStringList m_identityRefusal;
    // A call found a key out of reach since the keys were last had.
    bool m_outOfReach = false;
    std::atomic<int> m_backs = 0; // times the listeners were told
    struct Listener {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    QList<Listener> m_listeners;
};

} // namespace tolvan
