#include "inbox/BoardStore.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/AtRest.h"
#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "foundation/StoreFile.h"
#include "foundation/UtcDate.h"
#include "session/RecordJson.h"


namespace tolvan {

namespace {

// A board of thousands of cards is a few megabytes.
constexpr qint64 boardCap = 64 * 1024 * 1024;

void logInfo(const QString& text)
{
    Log::write(Log::Level::info, Log::Category::output, text);
}

void logError(const QString& text)
{
    Log::write(Log::Level::error, Log::Category::output, text);
}

std::optional<EditState> optionalState(RecordJson& record, QLatin1StringView key, bool& ok)
{
    const std::optional<QString> text = record.optionalString(key);
    if (!text)
        return std::nullopt;
    const auto state = fromString<EditState>(*text);
    ok = ok && state.has_value();
    return state;
}

} // namespace

// ---- the card

QJsonObject BoardStore::Card::toJson() const
{
    QJsonObject json{{"id", id},
                     {"from", from},
                     {"fingerprint", fingerprint},
                     {"title", title},
                     {"images", images},
                     {"receivedAt", UtcDate::format(receivedAt)},
                     {"state", toString(state)},
                     {"updatedAt", UtcDate::format(updatedAt)}};
    const auto put = [&json](const char* key, const std::optional<QString>& value) {
        if (value)
            json.insert(QLatin1StringView(key), *value);
    };
    put("token", token);
    put("label", label);
    put("project", project);
    put("folder", folder);
    put("note", note);
    put("returned", returned);
    put("replyKey", replyKey);
    if (told)
        json.insert("told", toString(*told));
    if (statusAt)
        json.insert("statusAt", UtcDate::format(*statusAt));
    return json;
}

std::optional<BoardStore::Card> BoardStore::Card::read(const JsonNode& json)
{
    RecordJson record(json);
    Card card;
    bool ok = true;
    card.id = record.string(QLatin1StringView("id"));
    card.from = record.string(QLatin1StringView("from"));
    card.fingerprint = record.string(QLatin1StringView("fingerprint"));
    card.token = record.optionalString(QLatin1StringView("token"));
    card.label = record.optionalString(QLatin1StringView("label"));
    card.project = record.optionalString(QLatin1StringView("project"));
    card.folder = record.optionalString(QLatin1StringView("folder"));
    card.title = record.string(QLatin1StringView("title"));
    card.images = record.integer(QLatin1StringView("images"));
    card.receivedAt = record.date(QLatin1StringView("receivedAt"));
    const auto state = fromString<EditState>(record.string(QLatin1StringView("state")));
    card.note = record.optionalString(QLatin1StringView("note"));
    card.returned = record.optionalString(QLatin1StringView("returned"));
    card.updatedAt = record.date(QLatin1StringView("updatedAt"));
    card.replyKey = record.optionalString(QLatin1StringView("replyKey"));
    card.told = optionalState(record, QLatin1StringView("told"), ok);
    if (const auto statusAt = record.optionalString(QLatin1StringView("statusAt"))) {
        card.statusAt = UtcDate::parse(*statusAt);
        ok = ok && card.statusAt.has_value();
    }
    if (!record.ok() || !ok || !state)
        return std::nullopt;
    card.state = *state;
    return card;
}

// ---- the store

BoardStore& BoardStore::shared()
{
    static BoardStore store(supportFile(QStringLiteral("Board.json")), Clock::system());
    return store;
}

BoardStore::BoardStore(const QString& path, Clock& clock, InviteStore* invites, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_clock(clock)
    , m_invites(invites)
{
    load();
    DeviceKeys::shared().onKeysBack(this, [this] { readAgain(); });
}

InviteStore& BoardStore::invites() const
{
    return m_invites ? *m_invites : InviteStore::shared();
}

void BoardStore::readAgain()
{
    qsizetype opened = 0;
    for (Card& card : m_cards) {
        const auto stored = m_unopened.constFind(card.id);
        if (card.token || stored == m_unopened.constEnd())
            continue;
        const auto token = AtRest::open(*stored);
        if (!token)
            continue;
        m_sealedTokens.insert(*token, *stored);
        card.token = *token;
        m_unopened.erase(stored);
        ++opened;
    }
    if (opened > 0) {
        logInfo(QStringLiteral("board: %1 token(s) opened now that the keyring hands over its key").arg(opened));
        emit cardsChanged();
    }
    if (opened > 0 || m_unsaved)
        persist();
    syncReplies();
}

BoardStore::~BoardStore() = default;

void BoardStore::load()
{
    const auto json = StoreFile::readList(m_path, boardCap);
    if (!json) {
        // Never saved over: the file goes aside where a person can still
        // repair it, or, when even that fails, the board is not written.
        m_writable = StoreFile::setAside(m_path, json.error(), m_clock.now());
        return;
    }
    if (!*json)
        return;
    bool plainTokens = false;
    for (const JsonNode& element : (*json)->elements) {
        std::optional<Card> card = Card::read(element);
        if (!card) {
            logError(QStringLiteral("board: a card could not be read — kept aside"));
            m_keptAside.append(element.toValue());
            continue;
        }
        if (card->token) {
            const QString stored = *card->token;
            card->token = AtRest::open(stored);
            if (!card->token) {
                // The card works on without it; the sealed text stays in the
                // file in case the key that opens it comes back.
                logError(QStringLiteral("board: a token could not be opened — the card has none"));
                m_unopened.insert(card->id, stored);
            } else if (!stored.startsWith(u"sealed:")) {
                plainTokens = true;
            } else {
                m_sealedTokens.insert(*card->token, stored);
            }
        }
        m_cards.append(std::move(*card));
    }
    if (plainTokens)
        persist();
}

bool BoardStore::persist()
{
    if (!m_writable)
        return false;
    QJsonArray list;
    for (const Card& card : m_cards) {
        QJsonObject json = card.toJson();
        if (card.token) {
            // A keyring that cannot answer now leaves the file as it was: a
            // token is never written plain only because it was busy.
            // A token sealed once keeps its sealed text for the run: the
            // board is saved after every change, and sealing asks the
            // keyring. One written plain is tried again at the next save.
            std::optional<QString> sealed;
            if (const auto known = m_sealedTokens.constFind(*card.token); known != m_sealedTokens.constEnd())
                sealed = *known;
            else {
                sealed = AtRest::sealForDisk(*card.token);
                if (!sealed) {
                    logError(QStringLiteral("Board.json not saved: the keyring did not answer"));
                    m_unsaved = true;
                    return false;
                }
                if (sealed->startsWith(u"sealed:"))
                    m_sealedTokens.insert(*card.token, *sealed);
            }
            json.insert("token", *sealed);
        } else if (const auto stored = m_unopened.constFind(card.id); stored != m_unopened.constEnd()) {
            json.insert("token", *stored);
        }
        list.append(json);
    }
    for (const QJsonValue& card : m_keptAside)
        list.append(card);
    m_unsaved = false;
    return tolvan::save(list, m_path);
}

void BoardStore::update(const QString& id, const std::function<void(Card&)>& change)
{
    for (Card& card : m_cards) {
        if (card.id != id)
            continue;
        change(card);
        card.updatedAt = m_clock.now();
        persist();
        emit cardsChanged();
        return;
    }
}

std::optional<BoardStore::Card> BoardStore::card(const QString& id) const
{
    for (const Card& card : m_cards)
        if (card.id == id)
            return card;
    return std::nullopt;
}

bool BoardStore::revoked(const Card& card) const
{
    if (!card.token)
        return false;
    const auto invite = invites().invite(*card.token);
    return invite && invite->revoked;
}

qint64 BoardStore::returnedCount() const
{
    return std::ranges::count(m_cards, EditState::returned, &Card::state);
}

void BoardStore::received(const FeedbackInbox::Item& item, const QString& title, const std::optional<QString>& replyKey)
{
    if (card(item.manifest.id) || item.userFeedback.value_or(false))
        return;
    const FeedbackPackage::Manifest& manifest = item.manifest;
    Card card;
    card.id = manifest.id;
    card.from = FeedbackInbox::person(item, invites()).name;
    if (manifest.from.signKey)
        if (const auto key = fromBase64url(*manifest.from.signKey))
            card.fingerprint = Identity::fingerprint(*key);
    if (item.verified)
        card.token = manifest.invite;
    card.label = manifest.label;
    card.project = item.project;
    card.title = title;
    card.images = manifest.counts.images;
    card.receivedAt = item.receivedAt;
    card.state = EditState::received;
    card.updatedAt = m_clock.now();
    card.replyKey = replyKey;
    m_cards.append(card);
    persist();
    emit cardsChanged();
}

void BoardStore::verified(const FeedbackInbox::Item& item)
{
    const QString from = FeedbackInbox::person(item, invites()).name;
    update(item.id(), [&](Card& card) {
        card.token = item.manifest.invite;
        card.from = from;
        // Where it was accepted stays; before that, where the invite points.
        if (!card.folder)
            card.project = item.project;
    });
}

void BoardStore::accepted(const QString& id, const QString& folder, const QString& project)
{
    update(id, [&](Card& card) {
        card.state = EditState::accepted;
        card.folder = folder;
        card.project = project;
    });
}

void BoardStore::declined(const QString& id)
{
    update(id, [](Card& card) { card.state = EditState::declined; });
}

void BoardStore::retitle(const QString& id, const QString& title)
{
    for (Card& card : m_cards) {
        if (card.id != id)
            continue;
        if (card.title == title)
            return;
        card.title = title;
        persist();
        emit cardsChanged();
        return;
    }
}

void BoardStore::move(const QString& id, EditState state)
{
    update(id, [state](Card& card) { card.state = state; });
    logInfo(QStringLiteral("board: a card moved by hand to ") + toString(state));
    syncReplies();
}

void BoardStore::remove(const QString& id)
{
    m_cards.removeIf([&](const Card& card) { return card.id == id; });
    m_unopened.remove(id);
    persist();
    emit cardsChanged();
}

} // namespace tolvan
