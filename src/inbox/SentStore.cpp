#include "inbox/SentStore.h"

#include "core/Log.h"
#include "core/SupportFiles.h"
#include "exchange/Identity.h"
#include "exchange/Invite.h"
#include "exchange/RecipientStore.h"
#include "foundation/JsonNode.h"
#include "foundation/StoreFile.h"
#include "foundation/UtcDate.h"
#include "inbox/Reply.h"
#include "mailbox/Mailbox.h"

#include <QJsonObject>
#include <QPromise>
#include <QSet>
#include <QThread>

#include <cmath>
#include <expected>
#include <memory>

namespace tolvan {

namespace {

using Sent = SentStore::Sent;

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

bool isWaiting(const Sent& item)
{
    return item.state != EditState::confirmed && item.state != EditState::declined;
}

std::optional<QString> requiredText(const QJsonObject& json, QLatin1StringView key, bool& ok)
{
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        ok = false;
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, QLatin1StringView key, bool& ok)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        ok = false;
    return value.toString();
}

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble())
        return std::nullopt;
    return value.toInteger();
}

std::optional<QDateTime> date(const QJsonObject& json, QLatin1StringView key, bool& ok)
{
    const QJsonValue value = json.value(key);
    const std::optional<QDateTime> parsed = value.isString() ? UtcDate::parse(value.toString()) : std::nullopt;
    ok = ok && parsed;
    return parsed;
}

} // namespace

QJsonObject Sent::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("recipient"), recipient},
        {QStringLiteral("maker"), maker},
        {QStringLiteral("label"), label},
        {QStringLiteral("title"), title},
        {QStringLiteral("images"), images},
        {QStringLiteral("sentAt"), UtcDate::format(sentAt)},
        {QStringLiteral("state"), toString(state)},
        {QStringLiteral("updatedAt"), UtcDate::format(updatedAt)},
    };
    if (note)
        json.insert(QStringLiteral("note"), *note);
    if (folder)
        json.insert(QStringLiteral("folder"), *folder);
    if (replyAt)
        json.insert(QStringLiteral("replyAt"), *replyAt);
    return json;
}

std::optional<Sent> Sent::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject json = value.toObject();
    bool ok = true;
    Sent item;
    item.id = requiredText(json, QLatin1StringView("id"), ok).value_or(QString());
    item.recipient = requiredText(json, QLatin1StringView("recipient"), ok).value_or(QString());
    item.maker = requiredText(json, QLatin1StringView("maker"), ok).value_or(QString());
    item.label = requiredText(json, QLatin1StringView("label"), ok).value_or(QString());
    item.title = requiredText(json, QLatin1StringView("title"), ok).value_or(QString());
    const std::optional<qint64> images = integer(json.value(QLatin1StringView("images")));
    item.images = images.value_or(0);
    item.sentAt = date(json, QLatin1StringView("sentAt"), ok).value_or(QDateTime());
    const std::optional<QString> state = requiredText(json, QLatin1StringView("state"), ok);
    const std::optional<EditState> known = state ? fromString<EditState>(*state) : std::nullopt;
    item.state = known.value_or(EditState::sent);
    item.note = optionalText(json, QLatin1StringView("note"), ok);
    item.folder = optionalText(json, QLatin1StringView("folder"), ok);
    if (const QJsonValue replyAt = json.value(QLatin1StringView("replyAt")); !replyAt.isUndefined() && !replyAt.isNull()) {
        item.replyAt = integer(replyAt);
        ok = ok && item.replyAt;
    }
    item.updatedAt = date(json, QLatin1StringView("updatedAt"), ok).value_or(QDateTime());
    if (!ok || !images || !known)
        return std::nullopt;
    return item;
}

// One run of fetchReplies(): the makers asked one after another, each
// fetched reply applied and then deleted before the next. It keeps itself
// alive through the callbacks of its requests and ends by finishing its
// promise.
class SentStore::Run : public std::enable_shared_from_this<SentStore::Run> {
public:
    Run(SentStore& store, Identity identity, QList<Invite> invites)
        : m_store(store), m_identity(std::move(identity)), m_invites(std::move(invites))
    {
        m_promise.start();
    }

    QFuture<QList<Sent>> future() { return m_promise.future(); }

    void askNext()
    {
        if (m_nextInvite >= m_invites.size()) {
            finish();
            return;
        }
        m_invite = m_invites[m_nextInvite++];
        m_handled.clear();
        auto self = shared_from_this();
        using Listed = Mailbox::Result<QList<Mailbox::WaitingReply>>;
        Mailbox::fetchReplies(m_invite).then(&m_store, [self](const Listed& replies) {
            // A maker that cannot be asked now is asked again next time.
            self->m_replies = replies ? *replies : QList<Mailbox::WaitingReply>();
            self->m_nextReply = 0;
            self->handleNext();
        });
    }

private:
    void handleNext()
    {
        while (m_nextReply < m_replies.size()) {
            const Mailbox::WaitingReply reply = m_replies[m_nextReply++];
            // A service that lists one reply twice gets it handled once.
            if (m_handled.contains(reply.id))
                continue;
            m_handled.insert(reply.id);
            m_store.apply(reply.body, m_invite, m_identity, m_news, m_done);
            auto self = shared_from_this();
            Mailbox::deleteReply(reply.id, m_invite).then(&m_store, [self] { self->handleNext(); });
            return;
        }
        askNext();
    }

    void finish()
    {
        m_store.save();
        if (!m_news.isEmpty()) {
            m_store.changedItems();
            if (m_store.onNews)
                m_store.onNews(m_news);
        }
        m_promise.addResult(m_done);
        m_promise.finish();
    }

    SentStore& m_store;
    Identity m_identity;
    QList<Invite> m_invites;
    qsizetype m_nextInvite = 0;
    Invite m_invite;
    QList<Mailbox::WaitingReply> m_replies;
    qsizetype m_nextReply = 0;
    QSet<QString> m_handled; // the reply ids of this listing handled so far
    QList<News> m_news;
    QList<Sent> m_done;
    QPromise<QList<Sent>> m_promise;
};

SentStore& SentStore::shared()
{
    static SentStore store(supportFile(QStringLiteral("Review/Sent.json")), RecipientStore::shared());
    return store;
}

SentStore::SentStore(const QString& path, RecipientStore& recipients, Clock& clock, InboxCounts& counts,
                     QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_recipients(recipients)
    , m_clock(clock)
    , m_counts(counts)
{
    load();
    m_counts.setSentDone(std::count_if(m_items.cbegin(), m_items.cend(),
                                       [](const Sent& item) { return item.state == EditState::done; }));
}

void SentStore::load()
{
    const auto read = StoreFile::readList(m_path);
    if (!read) {
        m_writable = StoreFile::setAside(m_path, read.error(), m_clock.now());
        return;
    }
    if (!*read)
        return;
    for (const JsonNode& entry : (*read)->elements) {
        const QJsonValue value = entry.toValue();
        if (std::optional<Sent> item = Sent::fromJson(value)) {
            m_items.append(std::move(*item));
        } else {
            logError(QStringLiteral("review: a sent item could not be read — kept aside"));
            m_keptAside.append(value);
        }
    }
}

void SentStore::save()
{
    if (!m_writable)
        return;
    QJsonArray list;
    for (const Sent& item : m_items)
        list.append(item.toJson());
    for (const QJsonValue& entry : m_keptAside)
        list.append(entry);
    tolvan::save(list, m_path);
}

void SentStore::changedItems()
{
    emit changed();
    m_counts.setSentDone(std::count_if(m_items.cbegin(), m_items.cend(),
                                       [](const Sent& item) { return item.state == EditState::done; }));
}

void SentStore::append(const Sent& item)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_items.append(item);
    changedItems();
    save();
}

bool SentStore::waiting() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), isWaiting);
}

void SentStore::set(const QString& id, EditState state)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto item = std::find_if(m_items.begin(), m_items.end(), [&](const Sent& each) { return each.id == id; });
    if (item == m_items.end())
        return;
    item->state = state;
    item->updatedAt = m_clock.now();
    changedItems();
    save();
}

QFuture<QList<SentStore::Sent>> SentStore::fetchReplies()
{
    Q_ASSERT(QThread::currentThread() == thread());
    return m_fetches.call();
}

QFuture<QList<SentStore::Sent>> SentStore::startFetch()
{
    const std::optional<Identity> identity = Mailbox::isAvailable() ? Identity::current() : std::nullopt;
    if (!identity) {
        QPromise<QList<Sent>> none;
        none.start();
        none.addResult(QList<Sent>());
        none.finish();
        return none.future();
    }
    QSet<QString> asked;
    for (const Sent& item : m_items)
        if (isWaiting(item))
            asked.insert(item.recipient);
    QList<Invite> invites;
    for (const Invite& invite : m_recipients.recipients())
        if (asked.contains(invite.id()))
            invites.append(invite);
    auto run = std::make_shared<Run>(*this, *identity, std::move(invites));
    QFuture<QList<Sent>> future = run->future();
    run->askNext();
    return future;
}

bool SentStore::apply(const QByteArray& body, const Invite& invite, const Identity& identity, QList<News>& news,
                      QList<Sent>& done)
{
    const auto dropped = [] {
        logError(QStringLiteral("review: a reply was dropped (not for this computer, or not signed by the maker)"));
        return false;
    };
    const std::optional<Reply> reply = Reply::open(body, invite.signKey, identity);
    if (!reply)
        return dropped();
    const std::optional<EditState> state = fromString<EditState>(reply->state);
    if (!state || !isReplyState(*state))
        return dropped();
    const QString recipient = invite.id();
    const auto item = std::find_if(m_items.begin(), m_items.end(), [&](const Sent& each) {
        return each.id == reply->package && each.recipient == recipient;
    });
    if (item == m_items.end())
        return dropped();
    if (reply->at < item->replyAt.value_or(0))
        return dropped();
    if (item->state == EditState::confirmed)
        return dropped();
    item->state = *state;
    item->note = reply->note ? std::optional(Invite::firstCharacters(*reply->note, maxNoteLength)) : std::nullopt;
    item->replyAt = reply->at;
    item->updatedAt = m_clock.now();
    if (*state == EditState::done)
        done.append(*item);
    news.append(News{*item, *state});
    return true;
}

} // namespace tolvan
