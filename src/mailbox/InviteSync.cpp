#include "mailbox/InviteSync.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "foundation/JsonWriter.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"

#include <QJsonObject>
#include <QPromise>

#include <memory>

namespace tolvan::Mailbox {
namespace {

void logError(const QString& message)
{
    Log::write(Log::Level::error, Log::Category::output, message);
}

// The failure behind an error: the service's, or "offline" for anything that
// kept the request from being made (no signature, no body).
Failure failureOf(const Error& error)
{
    return error.kind == Error::Kind::failure ? error.failure : Failure::offline();
}

// One run: the withdrawals, the inbox, the tokens, each request sent when
// the one before has been answered. It keeps itself alive through the
// callbacks of its requests and ends by finishing its promise.
class InviteSync : public std::enable_shared_from_this<InviteSync> {
public:
    InviteSync(SigningKey key, std::shared_ptr<QPromise<SyncOutcome>> promise)
        : m_key(std::move(key)), m_promise(std::move(promise))
    {
    }

    void start()
    {
        for (const InviteStore::Made& invite : store().file().invites)
            if (invite.revoked && invite.registered)
                m_withdrawals.append(invite.token);
        withdrawNext();
    }

private:
    static InviteStore& store() { return invites(); }
    static QString inboxPath() { return QStringLiteral("/inboxes/") + store().file().inbox; }

    Outgoing signedRequest(QByteArray method, QString path, std::optional<QByteArray> body = std::nullopt) const
    {
        Outgoing outgoing;
        outgoing.method = std::move(method);
        outgoing.path = std::move(path);
        outgoing.body = std::move(body);
        outgoing.sign = m_key;
        return outgoing;
    }

    void withdrawNext()
    {
        while (m_next < m_withdrawals.size()) {
            const QString token = m_withdrawals[m_next++];
            const std::optional<QString> hash = tokenHash(token);
            if (!hash)
                continue; // stays registered; the service never knew it by a hash we could name
            auto self = shared_from_this();
            send(signedRequest("DELETE", inboxPath() + QStringLiteral("/tokens/") + *hash),
                 [self, token](const Answer& answer) { self->withdrawn(token, answer); });
            return;
        }
        collectPending();
    }

    void withdrawn(const QString& token, const Answer& answer)
    {
        if (answer) {
            store().setRegistered(token, false);
        } else if (answer.error().kind == Error::Kind::failure
                   && (answer.error().failure.status == 404 || answer.error().failure.code == u"no_inbox"
                       || answer.error().failure.code == u"no_token")) {
            // The service does not hold it: as good as withdrawn.
            store().setRegistered(token, false);
        } else {
            const QString code =
                answer.error().kind == Error::Kind::failure ? answer.error().failure.code : QStringLiteral("error");
            logError(QStringLiteral("mailbox: revocation not synced: ") + code);
        }
        withdrawNext();
    }

    void collectPending()
    {
        const QDateTime now = clock().now();
        for (const InviteStore::Made& invite : store().file().invites) {
            // A token that is not base64url has no hash to name it by: it is
            // never sent and never named in the outcome.
            if (!invite.registered && !invite.revoked && invite.expiresAt > now && tokenHash(invite.token))
                m_pending.append(invite);
        }
        if (m_pending.isEmpty() && store().file().inboxRegistered) {
            finish();
            return;
        }
        registerInbox();
    }

    void registerInbox()
    {
        const QJsonObject object{{QStringLiteral("inbox"), store().file().inbox},
                                 {QStringLiteral("signKey"), base64url(m_key.publicKey())}};
        const auto body = JsonWriter::write(object);
        if (!body) {
            inboxRefused(Failure::offline());
            return;
        }
        auto self = shared_from_this();
        send(signedRequest("POST", QStringLiteral("/inboxes"), *body), [self](const Answer& answer) {
            if (!answer) {
                self->inboxRefused(failureOf(answer.error()));
                return;
            }
            store().markInboxKnown();
            self->m_next = 0;
            self->registerNext();
        });
    }

    void inboxRefused(const Failure& failure)
    {
        logError(QStringLiteral("mailbox: inbox not synced: ") + failure.code);
        if (failure.code != u"offline")
            for (const InviteStore::Made& invite : m_pending)
                store().setRefused(invite.token, failure.code);
        m_outcome.failure = failure;
        finish();
    }

    void registerNext()
    {
        if (m_next >= m_pending.size()) {
            finish();
            return;
        }
        const InviteStore::Made invite = m_pending[m_next++];
        QJsonObject object{{QStringLiteral("tokenHash"), *tokenHash(invite.token)},
                           {QStringLiteral("expiresAt"), invite.expiresAt.toSecsSinceEpoch()}};
        if (invite.forKnown)
            if (const std::optional<QString> bound = invite.serverFingerprint())
                object.insert(QStringLiteral("boundTo"), *bound);
        const auto body = JsonWriter::write(object);
        if (!body) {
            registerNext(); // nothing that could be sent: skipped like a token without a hash
            return;
        }
        auto self = shared_from_this();
        send(signedRequest("POST", inboxPath() + QStringLiteral("/tokens"), *body),
             [self, token = invite.token](const Answer& answer) { self->registered(token, answer); });
    }

    void registered(const QString& token, const Answer& answer)
    {
        if (answer || (answer.error().kind == Error::Kind::failure && answer.error().failure.code == u"token_exists")) {
            store().setRefused(token, std::nullopt);
            store().setRegistered(token, true);
        } else {
            const Failure failure = failureOf(answer.error());
            logError(QStringLiteral("mailbox: invite not synced: ") + failure.code);
            if (failure.code != u"offline")
                store().setRefused(token, failure.code);
            m_outcome.refused.insert(token, failure);
        }
        registerNext();
    }

    void finish()
    {
        m_promise->addResult(m_outcome);
        m_promise->finish();
    }

    SigningKey m_key;
    std::shared_ptr<QPromise<SyncOutcome>> m_promise;
    QStringList m_withdrawals;
    QList<InviteStore::Made> m_pending;
    qsizetype m_next = 0;
    SyncOutcome m_outcome;
};

} // namespace

QFuture<SyncOutcome> syncInvites()
{
    auto promise = std::make_shared<QPromise<SyncOutcome>>();
    promise->start();
    QFuture<SyncOutcome> future = promise->future();
    const std::optional<Identity> identity = isAvailable() ? Identity::current() : std::nullopt;
    if (!identity) {
        promise->addResult(SyncOutcome{Failure::offline(), {}});
        promise->finish();
        return future;
    }
    std::make_shared<InviteSync>(identity->sign, promise)->start();
    return future;
}

} // namespace tolvan::Mailbox
