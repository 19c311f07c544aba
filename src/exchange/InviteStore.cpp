#include "exchange/InviteStore.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/SupportFiles.h"
#include "exchange/AtRest.h"
#include "exchange/Crypto.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "foundation/Encodings.h"
#include "foundation/Graphemes.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "foundation/StoreFile.h"
#include "foundation/UtcDate.h"
#include "session/Agent.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>

#include <algorithm>

namespace tolvan {
namespace {

const QString labelsKey = QStringLiteral("inviteLabels");

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

bool isInboxId(const QString& text)
{
    const auto bytes = fromBase64url(text);
    return text.size() == 22 && bytes && bytes->size() == 16;
}

QString newInboxId()
{
    auto bytes = Crypto::randomBytes(16);
    if (!bytes) {
        bytes = QByteArray(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes->data()), 4);
    }
    return base64url(*bytes);
}

// Text that an invite carries: no control or format characters, at most
// `count` characters.
QString cleaned(const QString& text, qsizetype count)
{
    return Invite::firstCharacters(Invite::withoutForbidden(text), count);
}

std::optional<QString> optionalText(const QJsonObject& json, const char* key, bool& ok)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        ok = false;
    return value.toString();
}

QString requiredText(const QJsonObject& json, const char* key, bool& ok)
{
    const QJsonValue value = json.value(QLatin1String(key));
    ok = ok && value.isString();
    return value.toString();
}

bool requiredBool(const QJsonObject& json, const char* key, bool& ok)
{
    const QJsonValue value = json.value(QLatin1String(key));
    ok = ok && value.isBool();
    return value.toBool();
}

QDateTime requiredDate(const QJsonObject& json, const char* key, bool& ok)
{
    const auto date = UtcDate::parse(json.value(QLatin1String(key)).toString());
    ok = ok && date.has_value();
    return date.value_or(QDateTime());
}

void insertIf(QJsonObject& json, const char* key, const std::optional<QString>& value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

// The remembered labels: one JSON object from a project folder's path to
// the label last typed for it, kept as one text beside the settings.
QJsonObject rememberedLabels(const QSettings& settings)
{
    const QVariant stored = settings.value(labelsKey);
    // A hand-edited file may hold the text unquoted, which the reader splits at commas.
    const QString text = stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(u',') : stored.toString();
    const auto labels = JsonNode::parse(text.toUtf8());
    return labels ? labels->toValue().toObject() : QJsonObject();
}

QString projectPath(const QString& project)
{
    return QDir::cleanPath(project);
}

} // namespace

// ---- Made

std::optional<QString> InviteStore::Made::serverFingerprint() const
{
    if (!senderKey)
        return std::nullopt;
    const auto key = fromBase64url(*senderKey);
    if (!key)
        return std::nullopt;
    const QByteArray digest = Crypto::sha256(*key);
    if (digest.size() < 10)
        return std::nullopt;
    return base64url(digest.first(10));
}

QJsonObject InviteStore::Made::toJson() const
{
    QJsonObject json{
        {"token", token},
        {"label", label},
        {"createdAt", UtcDate::format(createdAt)},
        {"expiresAt", UtcDate::format(expiresAt)},
        {"revoked", revoked},
        {"registered", registered},
    };
    insertIf(json, "project", project);
    insertIf(json, "reviewerName", reviewerName);
    insertIf(json, "senderFingerprint", senderFingerprint);
    insertIf(json, "senderKey", senderKey);
    if (forKnown)
        json.insert("forKnown", true);
    insertIf(json, "refused", refused);
    insertIf(json, "alias", alias);
    insertIf(json, "role", role);
    return json;
}

std::optional<InviteStore::Made> InviteStore::Made::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    bool ok = true;
    Made made;
    made.token = requiredText(json, "token", ok);
    made.label = requiredText(json, "label", ok);
    made.createdAt = requiredDate(json, "createdAt", ok);
    made.expiresAt = requiredDate(json, "expiresAt", ok);
    made.revoked = requiredBool(json, "revoked", ok);
    made.registered = requiredBool(json, "registered", ok);
    made.project = optionalText(json, "project", ok);
    made.reviewerName = optionalText(json, "reviewerName", ok);
    made.senderFingerprint = optionalText(json, "senderFingerprint", ok);
    made.senderKey = optionalText(json, "senderKey", ok);
    made.refused = optionalText(json, "refused", ok);
    made.alias = optionalText(json, "alias", ok);
    made.role = optionalText(json, "role", ok);
    if (const QJsonValue forKnown = json.value("forKnown"); !forKnown.isUndefined() && !forKnown.isNull()) {
        ok = ok && forKnown.isBool();
        made.forKnown = forKnown.toBool();
    }
    if (!ok)
        return std::nullopt;
    return made;
}

// ---- the store

QString InviteStore::message(InviteError error)
{
    switch (error) {
    case InviteError::noKeys:
        return QCoreApplication::translate("InviteStore", "Tolvan could not make its keys: the keyring refused.");
    case InviteError::notSigned: return QCoreApplication::translate("InviteStore", "Tolvan could not sign the invite.");
    case InviteError::notSaved:
        return QCoreApplication::translate("InviteStore", "Tolvan could not save the invite, so it was not made.");
    }
    return {};
}

InviteStore& InviteStore::shared()
{
    static InviteStore store(supportFile(QStringLiteral("Invites.json")));
    return store;
}

InviteStore::InviteStore(const QString& path, Clock& clock, Preferences* preferences, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_clock(clock)
    , m_preferences(preferences)
{
    load();
    DeviceKeys::shared().onKeysBack(this, [this] { readAgain(); });
}

Preferences& InviteStore::preferences() const
{
    return m_preferences ? *m_preferences : Preferences::shared();
}

void InviteStore::load()
{
    const auto read = StoreFile::read(m_path);
    if (!read || !*read) {
        m_file.inbox = newInboxId();
        if (!read)
            m_writable = StoreFile::setAside(m_path, read.error(), m_clock.now());
        return;
    }
    const QJsonObject& json = **read;
    // A new inbox id would orphan every invite the service knows under the
    // old one, so a valid id is kept whatever else is wrong with the file.
    const QString inbox = json.value("inbox").toString();
    if (isInboxId(inbox)) {
        m_file.inbox = inbox;
        m_file.inboxRegistered = json.value("inboxRegistered").toBool(false);
    } else {
        m_file.inbox = newInboxId();
    }
    const QJsonValue list = json.value("invites");
    if (!list.isArray() && !list.isUndefined()) {
        m_writable = StoreFile::setAside(m_path, QStringLiteral("\"invites\" is not a list"), m_clock.now());
        return;
    }

    bool plainTokens = false;
    for (const QJsonValue& entry : list.toArray()) {
        auto made = Made::fromJson(entry);
        if (!made) {
            logError(QStringLiteral("invites: an invite could not be read — kept aside"));
            m_keptAside.append(entry);
            continue;
        }
        const auto token = AtRest::open(made->token);
        if (!token) {
            logError(QStringLiteral("invites: a token could not be opened — kept aside"));
            m_keptAside.append(entry);
            m_waitingForKey = m_waitingForKey || DeviceKeys::shared().outOfReach();
            continue;
        }
        plainTokens = plainTokens || !made->token.startsWith(u"sealed:");
        made->token = *token;
        m_file.invites.append(*made);
    }
    if (plainTokens)
        save();
}

void InviteStore::readAgain()
{
    Q_ASSERT(QThread::currentThread() == thread());
    QJsonArray still;
    qsizetype opened = 0;
    for (const QJsonValue& entry : std::as_const(m_keptAside)) {
        auto made = Made::fromJson(entry);
        const auto token = made ? AtRest::open(made->token) : std::nullopt;
        if (!token) {
            still.append(entry);
            continue;
        }
        ++opened;
        made->token = *token;
        if (!first(*token))
            m_file.invites.append(*made);
    }
    m_waitingForKey = false;
    if (opened == 0) {
        if (m_unsaved)
            save();
        return;
    }
    m_keptAside = still;
    std::stable_sort(m_file.invites.begin(), m_file.invites.end(),
                     [](const Made& a, const Made& b) { return a.createdAt < b.createdAt; });
    logInfo(QStringLiteral("invites: %1 kept aside opened now that the keyring hands over its key").arg(opened));
    emit changed();
    save();
}

bool InviteStore::save()
{
    if (!m_writable)
        return false;
    QJsonArray list;
    for (Made made : m_file.invites) {
        // A keyring that cannot answer now leaves the file as it was: a
        // token is never written plain only because the keyring was busy.
        const std::optional<QString> sealed = AtRest::sealForDisk(made.token);
        if (!sealed) {
            logError(QStringLiteral("Invites.json not saved: the keyring did not answer"));
            m_unsaved = true;
            return false;
        }
        made.token = *sealed;
        list.append(made.toJson());
    }
    for (const QJsonValue& entry : m_keptAside)
        list.append(entry);
    m_unsaved = false;
    return tolvan::save(
        QJsonObject{{"inbox", m_file.inbox}, {"inboxRegistered", m_file.inboxRegistered}, {"invites", list}}, m_path);
}

void InviteStore::changedAndSaved()
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit changed();
    save();
}

InviteStore::Made* InviteStore::first(const QString& token)
{
    for (Made& made : m_file.invites)
        if (made.token == token)
            return &made;
    return nullptr;
}

std::expected<Invite, InviteStore::InviteError> InviteStore::make(const std::optional<QString>& project,
                                                                  const std::optional<QString>& label,
                                                                  const std::optional<Reviewer>& reviewer)
{
    const auto identity = Identity::current();
    if (!identity)
        return std::unexpected(InviteError::noKeys);
    const auto tokenBytes = Crypto::randomBytes(32);
    if (!tokenBytes)
        return std::unexpected(InviteError::noKeys);

    const std::optional<QString> folder = project ? std::optional(projectPath(*project)) : std::nullopt;
    const QString typed = label ? Invite::withoutForbidden(*label).trimmed() : QString();
    QString chosenLabel;
    if (typed.isEmpty()) {
        chosenLabel = cleaned(this->label(folder), maxLabelLength);
    } else {
        chosenLabel = Invite::firstCharacters(typed, maxLabelLength);
        if (folder) {
            QSettings settings(preferences().fileName(), QSettings::IniFormat);
            QJsonObject labels = rememberedLabels(settings);
            labels.insert(*folder, chosenLabel);
            settings.setValue(labelsKey, QString::fromUtf8(JsonWriter::write(labels).value_or("{}")));
            settings.sync();
        }
    }

    Invite invite;
    invite.name = cleaned(preferences().displayName(), Invite::maxNameLength);
    invite.label = chosenLabel;
    invite.inbox = m_file.inbox;
    invite.token = base64url(*tokenBytes);
    invite.sealKey = base64url(identity->seal.publicKey());
    invite.signKey = base64url(identity->sign.publicKey());
    invite.agent = toString(fromString<Agent>(preferences().agentRaw()).value_or(Agent::claudeCode));
    // A preset the reader would refuse is left out: the reviewer then
    // gets the default preset instead of an invite that does not open.
    const QString preset = Invite::withoutForbidden(preferences().presetID());
    if (Graphemes::count(preset) <= Invite::maxChoiceLength)
        invite.preset = preset;
    const auto signedInvite = invite.signedBy(identity->sign);
    if (!signedInvite)
        return std::unexpected(InviteError::notSigned);

    const QDateTime now = QDateTime::fromSecsSinceEpoch(m_clock.now().toSecsSinceEpoch(), Qt::UTC);
    Made made;
    made.token = invite.token;
    made.label = chosenLabel;
    made.project = folder;
    made.createdAt = now;
    made.expiresAt = now.addSecs(lifetimeSeconds);
    if (reviewer) {
        made.reviewerName = reviewer->name;
        made.senderKey = reviewer->key;
        if (const auto key = fromBase64url(reviewer->key))
            made.senderFingerprint = Identity::fingerprint(*key);
        made.forKnown = true;
    }
    // Saved before anyone is told: an invite whose token the file does not
    // hold would be unknown after a restart, and every package sent with
    // it refused.
    Q_ASSERT(QThread::currentThread() == thread());
    m_file.invites.append(made);
    if (!save()) {
        m_file.invites.removeLast();
        logError(QStringLiteral("invites: the new invite was not saved — not made"));
        return std::unexpected(InviteError::notSaved);
    }
    emit changed();
    logInfo(QStringLiteral("invite made for %1 · %2 in all")
                .arg(folder ? QStringLiteral("a project") : QStringLiteral("no project"))
                .arg(m_file.invites.size()));
    return *signedInvite;
}

void InviteStore::remove(const QString& token)
{
    m_file.invites.removeIf([&](const Made& made) { return made.token == token && !made.registered; });
    changedAndSaved();
}

std::optional<InviteStore::Made> InviteStore::invite(const QString& token) const
{
    for (const Made& made : m_file.invites)
        if (made.token == token)
            return made;
    return std::nullopt;
}

void InviteStore::bind(const QString& token, const QString& name, const QString& fingerprint,
                       const std::optional<QString>& key)
{
    Made* made = first(token);
    if (!made)
        return;
    made->reviewerName = name;
    if (!made->senderFingerprint) {
        made->senderFingerprint = fingerprint;
        made->senderKey = key;
    }
    changedAndSaved();
}

void InviteStore::revoke(const QString& token)
{
    Made* made = first(token);
    if (!made)
        return;
    made->revoked = true;
    changedAndSaved();
    logInfo(QStringLiteral("invite revoked"));
}

void InviteStore::setPerson(const QString& token, const std::optional<QString>& alias, std::optional<ReviewerRole> role)
{
    const auto found = invite(token);
    if (!found)
        return;
    std::optional<QString> newAlias;
    if (alias) {
        const QString trimmed = Invite::firstCharacters(alias->trimmed(), maxLabelLength);
        if (!trimmed.isEmpty())
            newAlias = trimmed;
    }
    const std::optional<QString> roleRaw = role ? std::optional(toString(*role)) : std::nullopt;
    for (Made& made : m_file.invites) {
        if (made.token == token || (found->senderKey && made.senderKey == found->senderKey)) {
            made.alias = newAlias;
            made.role = roleRaw;
        }
    }
    changedAndSaved();
    logInfo(QStringLiteral("reviewer named by the maker · role ") + roleRaw.value_or(QStringLiteral("none")));
}

void InviteStore::setRefused(const QString& token, const std::optional<QString>& code)
{
    Made* made = first(token);
    if (!made || made->refused == code)
        return;
    made->refused = code;
    changedAndSaved();
}

void InviteStore::setRegistered(const QString& token, bool registered)
{
    Made* made = first(token);
    if (!made)
        return;
    made->registered = registered;
    changedAndSaved();
}

void InviteStore::forgetRegistrations()
{
    for (Made& made : m_file.invites)
        made.registered = false;
    m_file.inboxRegistered = false;
    changedAndSaved();
}

void InviteStore::markInboxKnown()
{
    if (m_file.inboxRegistered)
        return;
    m_file.inboxRegistered = true;
    changedAndSaved();
}

QList<InviteStore::Made> InviteStore::live() const
{
    const QDateTime now = m_clock.now();
    QList<Made> result;
    for (const Made& made : m_file.invites) {
        if (made.revoked || (made.refused && !made.registered))
            continue;
        if (made.senderFingerprint || made.expiresAt > now)
            result.append(made);
    }
    return result;
}

QList<InviteStore::Reviewer> InviteStore::reviewers() const
{
    QList<Made> byAge = live();
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const Made& a, const Made& b) { return a.createdAt < b.createdAt; });
    QList<Reviewer> people;
    QHash<QString, qsizetype> index;
    for (const Made& made : byAge) {
        if (!made.senderKey)
            continue;
        // A newer invite renames the person it is bound to.
        const QString name = made.reviewerName.value_or(QStringLiteral("?"));
        if (const auto found = index.constFind(*made.senderKey); found != index.constEnd()) {
            people[*found].name = name;
        } else {
            index.insert(*made.senderKey, people.size());
            people.append({*made.senderKey, name});
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(people.begin(), people.end(),
                     [&](const Reviewer& a, const Reviewer& b) { return collator.compare(a.name, b.name) < 0; });
    return people;
}

QString InviteStore::label(const std::optional<QString>& project) const
{
    if (!project)
        return QCoreApplication::translate("InviteStore", "No project");
    const QString folder = projectPath(*project);
    const QSettings settings(preferences().fileName(), QSettings::IniFormat);
    const QJsonObject labels = rememberedLabels(settings);
    if (const QJsonValue remembered = labels.value(folder); remembered.isString())
        return remembered.toString();
    return QFileInfo(folder).fileName();
}

} // namespace tolvan
