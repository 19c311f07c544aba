// The board's replies: each card's new state sent to the reviewer who sent
// the edit, signed and sealed, through the maker's own mailbox inbox.
#include "inbox/BoardStore.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "inbox/Reply.h"
#include "mailbox/Mailbox.h"

#include <QPointer>
#include <QPromise>
#include <QSet>

#include <memory>

namespace tolvan {

namespace {

void notSent(const QString& why)
{
    Log::write(Log::Level::error, Log::Category::output, QStringLiteral("board: a state was not sent: ") + why);
}

} // namespace

// One pass over a snapshot of the cards, one post at a time.
class BoardStore::ReplyPass : public std::enable_shared_from_this<BoardStore::ReplyPass> {
public:
    ReplyPass(BoardStore& store, Identity identity, QList<Card> cards, QSet<QString> revoked)
        : m_store(&store), m_identity(std::move(identity)), m_cards(std::move(cards)), m_revoked(std::move(revoked))
    {
        m_promise.start();
    }

    QFuture<void> future() { return m_promise.future(); }

    void next()
    {
        while (m_store && m_next < m_cards.size()) {
            const Card& card = m_cards[m_next++];
            if (!isDue(card) || m_revoked.contains(*card.token) || m_store->m_unknownTokens.contains(*card.token))
                continue;
            Reply reply;
            reply.package = card.id;
            reply.state = toString(card.state);
            if (card.state == EditState::declined || card.state == EditState::done)
                reply.note = card.note;
            reply.at = m_store->m_clock.now().toSecsSinceEpoch();
            const auto sealed = reply.sealed(*fromBase64url(*card.replyKey), m_identity);
            if (!sealed) {
                notSent(sealed.error().caseName());
                continue;
            }
            auto self = shared_from_this();
            const QString id = card.id;
            const EditState state = card.state;
            const QString token = *card.token;
            Mailbox::postReply(*sealed, token)
                .then(m_store.data(), [self, id, state, token](const Mailbox::Result<void>& posted) {
                    if (posted)
                        self->told(id, state);
                    else if (posted.error().kind != Mailbox::Error::Kind::failure)
                        notSent(posted.error().caseName());
                    else if (posted.error().failure.code != u"no_token")
                        notSent(posted.error().failure.code);
                    else
                        self->unknown(token);
                    self->next();
                });
            return;
        }
        // One save for the pass: a save per card would cost more than its
        // request, and a pass cut short only sends those states again.
        if (m_store && m_changed) {
            m_store->persist();
            emit m_store->cardsChanged();
        }
        m_promise.finish();
    }

    // A token and a reply key that decode as base64url: a token that does
    // not names nobody, so nothing would reach the reviewer.
    static bool isDue(const Card& card)
    {
        return isReplyState(card.state) && card.told != card.state && card.token && fromBase64url(*card.token)
            && card.replyKey && fromBase64url(*card.replyKey);
    }

private:
    // The mailbox no longer knows the token (its records were lost or
    // reset): said once, and no later pass of this run posts for it.
    void unknown(const QString& token)
    {
        if (m_store && !m_store->m_unknownTokens.contains(token)) {
            m_store->m_unknownTokens.insert(token);
            notSent(QStringLiteral("no_token (the mailbox does not know this invite; its states are not sent again "
                                   "until the next start)"));
        }
    }

    // The state sent is recorded, not the card's state now: a change made
    // while the post was on its way is sent by a later pass. A card removed
    // meanwhile is left alone.
    void told(const QString& id, EditState state)
    {
        if (!m_store)
            return;
        for (Card& card : m_store->m_cards) {
            if (card.id != id)
                continue;
            card.told = state;
            card.updatedAt = m_store->m_clock.now();
            m_changed = true;
            return;
        }
    }

    QPointer<BoardStore> m_store;
    Identity m_identity;
    QList<Card> m_cards;
    // Tokens of invites the maker revoked: the mailbox took them back, so
    // no state can reach those reviewers any more (the card says so).
    QSet<QString> m_revoked;
    qsizetype m_next = 0;
    bool m_changed = false;
    QPromise<void> m_promise;
};

QFuture<void> BoardStore::syncReplies()
{
    return m_replyPasses.call();
}

QFuture<void> BoardStore::startReplyPass()
{
    const std::optional<Identity> identity = Mailbox::isAvailable() ? Identity::current() : std::nullopt;
    if (!identity) {
        QPromise<void> none;
        none.start();
        none.finish();
        return none.future();
    }
    QSet<QString> revoked;
    for (const Card& card : std::as_const(m_cards))
        if (card.token)
            if (const auto invite = invites().invite(*card.token); invite && invite->revoked)
                revoked.insert(*card.token);
    auto pass = std::make_shared<ReplyPass>(*this, *identity, m_cards, std::move(revoked));
    QFuture<void> future = pass->future();
    pass->next();
    return future;
}

} // namespace tolvan
