#include "exchange/RecipientStore.h"

#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/AtRest.h"
#include "exchange/DeviceKeys.h"
#include "foundation/StoreFile.h"

#include <QJsonObject>
#include <QSet>
#include <QThread>

namespace tolvan {
namespace {

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

} // namespace

RecipientStore& RecipientStore::shared()
{
    static RecipientStore store(supportFile(QStringLiteral("Review/Recipients.json")));
    return store;
}

RecipientStore::RecipientStore(const QString& path, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_clock(clock)
{
    load();
    DeviceKeys::shared().onKeysBack(this, [this] { readAgain(); });
}

void RecipientStore::load()
{
    const auto read = StoreFile::read(m_path);
    if (!read) {
        m_writable = StoreFile::setAside(m_path, read.error(), m_clock.now());
        return;
    }
    if (!*read)
        return;
    const QJsonObject& json = **read;
    const QJsonValue list = json.value("recipients");
    if (!list.isArray() && !list.isUndefined()) {
        m_writable = StoreFile::setAside(m_path, QStringLiteral("\"recipients\" is not a list"), m_clock.now());
        return;
    }
    if (const QJsonValue current = json.value("current"); current.isString())
        m_current = current.toString();

    bool plainTokens = false;
    for (const QJsonValue& entry : list.toArray()) {
        auto invite = Invite::fromJson(entry);
        if (!invite) {
            logError(QStringLiteral("recipients: an entry could not be read — kept aside"));
            m_keptAside.append(entry);
            continue;
        }
        const auto token = AtRest::open(invite->token);
        if (!token) {
            logError(QStringLiteral("recipients: a token could not be opened — kept aside"));
            m_keptAside.append(entry);
            continue;
        }
        plainTokens = plainTokens || !invite->token.startsWith(u"sealed:");
        invite->token = *token;
        m_recipients.append(*invite);
    }
    // A file that holds one invite twice is made whole, as add() keeps it.
    const bool duplicates = dropDuplicates() > 0;
    // Plain tokens (written while the at-rest key was missing) are sealed
    // as soon as the key is there; a file already sealed is left alone.
    if (plainTokens || duplicates)
        save();
}

qsizetype RecipientStore::dropDuplicates()
{
    QSet<QString> seen;
    QList<Invite> kept;
    for (auto it = m_recipients.crbegin(); it != m_recipients.crend(); ++it) {
        if (seen.contains(it->id()))
            continue;
        seen.insert(it->id());
        kept.prepend(*it);
    }
    const qsizetype dropped = m_recipients.size() - kept.size();
    if (dropped > 0) {
        m_recipients = kept;
        Log::write(Log::Level::info, Log::Category::output,
                   QStringLiteral("recipients: %1 second entries of an invite dropped").arg(dropped));
    }
    return dropped;
}

bool RecipientStore::waitingForKey() const
{
    return !m_keptAside.isEmpty() && DeviceKeys::shared().outOfReach();
}

void RecipientStore::readAgain()
{
    Q_ASSERT(QThread::currentThread() == thread());
    QJsonArray still;
    QList<Invite> opened;
    for (const QJsonValue& entry : std::as_const(m_keptAside)) {
        auto invite = Invite::fromJson(entry);
        const auto token = invite ? AtRest::open(invite->token) : std::nullopt;
        if (!token) {
            still.append(entry);
            continue;
        }
        invite->token = *token;
        opened.append(*invite);
    }
    if (opened.isEmpty()) {
        if (m_unsaved)
            save();
        return;
    }
    m_keptAside = still;
    // Those opened now were added before any added while they were aside.
    m_recipients = opened + m_recipients;
    dropDuplicates();
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("recipients: %1 kept aside opened now that the keyring hands over its key")
                   .arg(opened.size()));
    emit changed();
    save();
}

void RecipientStore::save()
{
    if (!m_writable)
        return;
    QJsonArray list;
    for (Invite invite : m_recipients) {
        // A keyring that cannot answer now leaves the file as it was: a
        // token is never written plain only because the keyring was busy.
        const std::optional<QString> sealed = AtRest::sealForDisk(invite.token);
        if (!sealed) {
            Log::write(Log::Level::error, Log::Category::output,
                       QStringLiteral("Recipients.json not saved: the keyring did not answer"));
            m_unsaved = true;
            return;
        }
        invite.token = *sealed;
        list.append(invite.toJson());
    }
    for (const QJsonValue& entry : m_keptAside)
        list.append(entry);
    QJsonObject json{{"recipients", list}};
    if (m_current)
        json.insert("current", *m_current);
    m_unsaved = false;
    tolvan::save(json, m_path);
}

std::optional<Invite> RecipientStore::current() const
{
    if (m_current)
        for (const Invite& invite : m_recipients)
            if (invite.id() == *m_current)
                return invite;
    if (m_recipients.isEmpty())
        return std::nullopt;
    return m_recipients.first();
}

void RecipientStore::add(const Invite& invite)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString id = invite.id();
    m_recipients.removeIf([&](const Invite& other) { return other.id() == id; });
    // One kept aside whose token does not open now may be this very invite:
    // the signature covers the token, so the same signature by the same key
    // is the same invite, and the copy in hand replaces it.
    for (qsizetype i = m_keptAside.size() - 1; i >= 0; --i) {
        const QJsonObject entry = m_keptAside.at(i).toObject();
        if (invite.sig && entry.value("sig").toString() == *invite.sig && entry.value("signKey").toString() == invite.signKey)
            m_keptAside.removeAt(i);
    }
    m_recipients.append(invite);
    m_current = id;
    emit changed();
    save();
    Log::write(Log::Level::info, Log::Category::output,
               QStringLiteral("recipient added · %1 in all").arg(m_recipients.size()));
}

void RecipientStore::select(const Invite& invite)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_current = invite.id();
    emit changed();
    save();
}

void RecipientStore::remove(const Invite& invite)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString id = invite.id();
    m_recipients.removeIf([&](const Invite& other) { return other.id() == id; });
    if (m_current == id) {
        if (m_recipients.isEmpty())
            m_current.reset();
        else
            m_current = m_recipients.first().id();
    }
    emit changed();
    save();
}

} // namespace tolvan
