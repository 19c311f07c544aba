#include "exchange/DeviceKeys.h"

#include "core/Log.h"
#include "core/Uninstall.h"
#include "exchange/Crypto.h"
#include "platform/Keyring.h"

#include <QPointer>

#include <tuple>
#include <utility>

namespace tolvan {
namespace {

const QString signAccount = QStringLiteral("sign");
const QString sealAccount = QStringLiteral("seal");
const QString atRestAccount = QStringLiteral("key");

// The stored key of `account` when the item holds one, else a new key added
// under it (`made` then set); else the log line that says why not (empty
// when only the random source failed). An item that exists but holds no usable key is never
// replaced, so its add fails too. A read the keyring could not answer
// (locked) ends it there: the add would only be refused the same way.
template <typename Key>
std::expected<Key, QString> readOrMake(Keyring& keyring, const QString& account, bool& made, bool& unanswered)
{
    const auto stored = keyring.read(Uninstall::identityService, account);
    if (stored) {
        if (auto key = Key::fromRaw(*stored))
            return *key;
    } else if (stored.error() != Keyring::Status::itemNotFound) {
        unanswered = true;
        return std::unexpected(QStringLiteral("identity: the keyring did not hand over the %1 key (%2)")
                                   .arg(account)
                                   .arg(int(stored.error())));
    }
    auto key = Key::generate();
    if (!key)
        return std::unexpected(QString());
    const Keyring::Status status = keyring.add(Uninstall::identityService, account, key->raw());
    if (status != Keyring::Status::success)
        return std::unexpected(
            QStringLiteral("identity: keyring refused the %1 key (%2)").arg(account).arg(int(status)));
    made = true;
    return *key;
}

} // namespace

DeviceKeys::DeviceKeys(Keyring& keyring)
    : m_keyring(&keyring)
{
}

DeviceKeys& DeviceKeys::shared()
{
    static DeviceKeys keys;
    return keys;
}

void DeviceKeys::restart(Keyring& keyring)
{
    const std::lock_guard lock(m_mutex);
    m_keyring = &keyring;
    m_identity.reset();
    m_atRest.reset();
    m_identityRefusal.clear();
    m_outOfReach = false;
}

Keyring* DeviceKeys::keyring() const
{
    const std::lock_guard lock(m_mutex);
    return m_keyring;
}

std::optional<Identity> DeviceKeys::identity()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_identity)
            return m_identity;
    }
    Keyring* handed = keyring();
    if (!handed) {
        Log::write(Log::Level::error, Log::Category::output, QStringLiteral("identity: no keyring handed"));
        return std::nullopt;
    }
    Keyring& store = *handed;
    bool signMade = false;
    bool sealMade = false;
    bool unanswered = false;
    const auto sign = readOrMake<SigningKey>(store, signAccount, signMade, unanswered);
    // Made even when the signing key failed: one item less for the next call.
    const auto seal = readOrMake<AgreementKey>(store, sealAccount, sealMade, unanswered);
    // What is said, in the order it happened: a key made, always; why there
    // is no identity, once for as long as the keyring answers the same way
    // (a locked keyring refuses every poll alike).
    QList<std::pair<Log::Level, QString>> lines;
    for (const auto& [account, made, error] :
         {std::tuple(signAccount, signMade, sign ? QString() : sign.error()),
          std::tuple(sealAccount, sealMade, seal ? QString() : seal.error())}) {
        if (made)
            lines.append({Log::Level::info, QStringLiteral("identity: %1 key made").arg(account)});
        if (!error.isEmpty())
            lines.append({Log::Level::error, error});
    }
    bool sayRefusal = false;
    if (!sign || !seal) {
        lines.append({Log::Level::error, QStringLiteral("identity: none (keyring: %1)").arg(toString(store.place()))});
        QStringList refusal;
        for (const auto& [level, line] : lines)
            if (level == Log::Level::error)
                refusal.append(line);
        const std::lock_guard lock(m_mutex);
        sayRefusal = m_identityRefusal != refusal;
        m_identityRefusal = refusal;
    }
    for (const auto& [level, line] : lines)
        if (level != Log::Level::error || sayRefusal)
            Log::write(level, Log::Category::output, line);
    if (!sign || !seal) {
        if (unanswered)
            markOutOfReach();
        return std::nullopt;
    }
    std::optional<Identity> identity;
    {
        const std::lock_guard lock(m_mutex);
        m_identityRefusal.clear();
        // Another thread may have been quicker; both read the same items.
        if (!m_identity)
            m_identity = Identity{*sign, *seal};
        identity = m_identity;
    }
    keysHad();
    return identity;
}

void DeviceKeys::onKeysBack(QObject* context, std::function<void()> then)
{
    const std::lock_guard lock(m_mutex);
    m_listeners.removeIf([](const Listener& listener) { return !listener.context; });
    m_listeners.append({context, std::move(then)});
}

bool DeviceKeys::outOfReach() const
{
    const std::lock_guard lock(m_mutex);
    return m_outOfReach;
}

void DeviceKeys::markOutOfReach()
{
    const std::lock_guard lock(m_mutex);
    m_outOfReach = true;
}

void DeviceKeys::keysHad()
{
    QList<Listener> listeners;
    {
        const std::lock_guard lock(m_mutex);
        if (!std::exchange(m_outOfReach, false))
            return;
        listeners = m_listeners;
        ++m_backs;
    }
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("keyring: the keys are in reach again — what was read without them is read again"));
    // Later, never inside the call that had the key: that may be a store's
    // own save, which a listener's reading again would change underneath.
    for (const Listener& listener : listeners)
        if (QObject* context = listener.context.data())
            QMetaObject::invokeMethod(context, listener.then, Qt::QueuedConnection);
}

void DeviceKeys::whenReachable(QObject* context, std::function<void()> then)
{
    Keyring* handed = keyring();
    bool atHand = false;
    {
        const std::lock_guard lock(m_mutex);
        atHand = m_identity && m_atRest;
    }
    if (!handed || atHand) {
        then();
        return;
    }
    const QPointer<QObject> asker(context);
    handed->unlock({Uninstall::identityService, Uninstall::atRestService}, context,
                   [this, asker, then = std::move(then)](bool unlocked) {
                       if (!unlocked)
                           Log::write(Log::Level::info, Log::Category::output,
                                      QStringLiteral("keyring: still locked once the user was asked"));
                       // The keys are asked for first, whatever the answer
                       // (the keyring may have been unlocked elsewhere
                       // meanwhile): what was read without them is read
                       // again before the action goes on, so that it finds
                       // the invites, recipients and tokens it needs.
                       const int backs = m_backs;
                       (void)atRest();
                       (void)identity();
                       if (m_backs == backs)
                           then();
                       else if (asker)
                           QMetaObject::invokeMethod(asker.data(), then, Qt::QueuedConnection);
                   });
}

std::expected<QByteArray, DeviceKeys::Absence> DeviceKeys::atRest()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_atRest)
            return *m_atRest;
    }
    Keyring* handed = keyring();
    if (!handed) {
        Log::write(Log::Level::error, Log::Category::output, QStringLiteral("at rest: no keyring handed"));
        return std::unexpected(Absence::unknown);
    }
    Keyring& store = *handed;
    const auto stored = store.read(Uninstall::atRestService, atRestAccount);
    std::optional<QByteArray> key;
    if (stored && stored->size() == 32)
        key = *stored;
    if (!key) {
        key = Crypto::randomBytes(32);
        const Keyring::Status status =
            key ? store.add(Uninstall::atRestService, atRestAccount, *key) : Keyring::Status::failed;
        if (status != Keyring::Status::success) {
            // The keyring said what it holds: an item that is no key, or
            // nothing and it turned the new key away. Otherwise it did not
            // answer the read, or the add (whose write may still land), or
            // an item turned up between read and add: a key may exist that
            // it could not hand over.
            const bool answered = stored
                                  || (stored.error() == Keyring::Status::itemNotFound
                                      && (status == Keyring::Status::denied || status == Keyring::Status::failed));
            if (answered) {
                Log::write(Log::Level::error, Log::Category::output,
                           QStringLiteral("at rest: the keyring refused the key — tokens stay as they are"));
                return std::unexpected(Absence::refused);
            }
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("at rest: the keyring could not say whether it holds the key (%1)")
                           .arg(int(stored.error() == Keyring::Status::itemNotFound ? status : stored.error())));
            markOutOfReach();
            return std::unexpected(Absence::unknown);
        }
    }
    QByteArray had;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_atRest)
            m_atRest = key;
        had = *m_atRest;
    }
    keysHad();
    return had;
}

Keyring::Place DeviceKeys::keyringPlace()
{
    Keyring* handed = keyring();
    return handed ? handed->place() : Keyring::Place::none;
}

QString DeviceKeys::toString(Keyring::Place place)
{
    switch (place) {
    case Keyring::Place::open: return QStringLiteral("open");
    case Keyring::Place::locked: return QStringLiteral("locked");
    case Keyring::Place::files: return QStringLiteral("files");
    case Keyring::Place::none: return QStringLiteral("none");
    }
    return {};
}

std::optional<QByteArray> DeviceKeys::atRestKey()
{
    const auto key = atRest();
    return key ? std::optional(*key) : std::nullopt;
}

} // namespace tolvan
