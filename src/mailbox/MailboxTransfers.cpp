// The mailbox operations that carry packages, replies, short-link blobs and
// feedback, each one request.
#include "core/Log.h"
#include "exchange/Identity.h"
#include "exchange/Invite.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"
#include "foundation/JsonWriter.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"

#include <QJsonObject>
#include <QPromise>

#include <memory>

namespace tolvan::Mailbox {
namespace {

// The service is not trusted: a listing may hold many entries, but the
// reader's memory stays bounded (a reply list of 20 MB of bodies is a few
// values per entry).
constexpr qsizetype maxListNodes = 200'000;
// The answers of postLink and getLink are a single object with a few members, so they get a far
// smaller parse limit than the reply listing.
constexpr qsizetype maxObjectNodes = 64;

// Makes a future that is already finished with `value`, for outcomes known before any request is
// sent; the caller reads it exactly as it would read an exchanged answer.
template <typename T>
QFuture<T> finished(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// Sends `outgoing` and finishes the future with what `interpret` makes of
// the answer, on the main thread.
template <typename T, typename Interpret>
QFuture<Result<T>> exchange(const Outgoing& outgoing, Interpret interpret)
{
    // The promise is shared because the callback outlives this call. The future is taken and
    // started before send(), because send() can run the callback before it returns when it finds
    // an error before sending.
    auto promise = std::make_shared<QPromise<Result<T>>>();
    promise->start();
    QFuture<Result<T>> future = promise->future();
    send(outgoing, [promise, interpret = std::move(interpret)](Answer answer) {
        promise->addResult(interpret(std::move(answer)));
        promise->finish();
    });
    return future;
}

void logInfo(const QString& message)
{
    Log::write(Log::Level::info, Log::Category::output, message);
}

// Builds a bare request: no body, no signature, no extra headers and the default JSON content
// type. Each caller adds what its operation needs.
Outgoing make(QByteArray method, QString path)
{
    Outgoing outgoing;
    outgoing.method = std::move(method);
    outgoing.path = std::move(path);
    return outgoing;
}

// The public signing key in base64url, which is all ASCII, so the Latin-1 conversion loses
// nothing.
QByteArray senderKey(const Identity& identity)
{
    return base64url(identity.sign.publicKey()).toLatin1();
}

// The reviewer's headers: the invite's token unchanged, this computer's key.
void addReviewerHeaders(Outgoing& outgoing, const Invite& invite, const Identity& identity)
{
    outgoing.headers.append({"X-Tolvan-Token", invite.token.toUtf8()});
    outgoing.headers.append({"X-Tolvan-Sender", senderKey(identity)});
}

// The inbox comes from the invite store's file as it stands. It is not checked with isPathSegment
// the way service-given ids are.
QString ownInboxPath()
{
    return QStringLiteral("/inboxes/") + invites().file().inbox;
}

Error noKeys()
{
    return Error::of(Error::Kind::noKeys);
}

// A failure built here with 0 and the code "bad_request", without any answer from the service.
// Callers use it for input that is refused locally.
Error badRequest()
{
    return Error::of(Failure{0, QStringLiteral("bad_request")});
}

Error undecodable()
{
    return Error::of(Error::Kind::encoding);
}

// A compact JSON object of the two members, signed, to the own inbox.
std::optional<Outgoing> signedObject(const QString& path, const QJsonObject& object, const Identity& identity)
{
    // JsonWriter::write can fail. Callers turn the resulting nullopt into an encoding error and
    // send nothing.
    const auto body = JsonWriter::write(object);
    if (!body)
        return std::nullopt;
    Outgoing outgoing = make("POST", path);
    outgoing.body = *body;
    outgoing.sign = identity.sign;
    return outgoing;
}

} // namespace

// An upload to someone else's inbox. It is not signed; the reviewer headers carry the invite's
// token and the sender key. carriesPackage gives the exchange the package deadline.
QFuture<Result<void>> post(QByteArray sealed, const Invite& invite)
{
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return finished<Result<void>>(std::unexpected(noKeys()));
    Outgoing outgoing = make("POST", QStringLiteral("/inboxes/") + invite.inbox + QStringLiteral("/packages"));
    outgoing.body = std::move(sealed);
    outgoing.contentType = "application/octet-stream";
    outgoing.carriesPackage = true;
    addReviewerHeaders(outgoing, invite, *identity);
    return exchange<void>(outgoing, [](Answer answer) -> Result<void> {
        if (!answer)
            return std::unexpected(answer.error());
        logInfo(QStringLiteral("mailbox: package posted"));
        return {};
    });
}

QFuture<Result<void>> postReply(QByteArray sealed, const QString& token)
{
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return finished<Result<void>>(std::unexpected(noKeys()));
    // When the token gives no hash, this finishes with success and sends nothing, unlike postLink,
    // which reports bad_request for the same case.
    const std::optional<QString> hash = tokenHash(token);
    if (!hash)
        return finished<Result<void>>({});
    const std::optional<Outgoing> outgoing =
        signedObject(ownInboxPath() + QStringLiteral("/replies"),
                     QJsonObject{{QStringLiteral("to"), *hash}, {QStringLiteral("body"), base64url(sealed)}}, *identity);
    if (!outgoing)
        return finished<Result<void>>(std::unexpected(undecodable()));
    return exchange<void>(*outgoing, [](Answer answer) -> Result<void> {
        if (!answer)
            return std::unexpected(answer.error());
        return {};
    });
}

// The request is both signed and carries the reviewer headers. The whole listing fails as
// undecodable if any entry is malformed.
QFuture<Result<QList<WaitingReply>>> fetchReplies(const Invite& invite)
{
    using Replies = QList<WaitingReply>;
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return finished<Result<Replies>>(std::unexpected(noKeys()));
    Outgoing outgoing = make("GET", QStringLiteral("/inboxes/") + invite.inbox + QStringLiteral("/replies"));
    outgoing.sign = identity->sign;
    addReviewerHeaders(outgoing, invite, *identity);
    return exchange<Replies>(outgoing, [](Answer answer) -> Result<Replies> {
        if (!answer)
            return std::unexpected(answer.error());
        const std::optional<JsonNode> list = JsonNode::parse(*answer, JsonNode::Limits{maxListNodes});
        if (!list || list->type != JsonNode::Type::array)
            return std::unexpected(undecodable());
        Replies replies;
        for (const JsonNode& entry : list->elements) {
            // The id is null unless the entry is an object. The body is looked up only when the id
            // exists, so the single `!body` test below covers both members being missing before id
            // is dereferenced.
            const JsonNode* id = entry.type == JsonNode::Type::object ? entry.member(QLatin1StringView("id")) : nullptr;
            const JsonNode* body = id ? entry.member(QLatin1StringView("body")) : nullptr;
            if (!body || id->type != JsonNode::Type::string || body->type != JsonNode::Type::string)
                return std::unexpected(undecodable());
            // An entry whose body is not valid base64url is dropped without failing the list, so
            // the result can be shorter than the listing.
            if (std::optional<QByteArray> bytes = fromBase64url(body->string))
                replies.append(WaitingReply{id->string, std::move(*bytes)});
        }
        return replies;
    });
}

// The future carries no result: success and failure of the delete look the same to the caller.
QFuture<void> deleteReply(const QString& id, const Invite& invite)
{
    // The already finished future is returned when there are no keys or the id would not stay one
    // path segment; in both cases nothing is sent.
    QPromise<void> ready;
    ready.start();
    ready.finish();
    const std::optional<Identity> identity = Identity::current();
    if (!identity || !isPathSegment(id))
        return ready.future();
    Outgoing outgoing = make("DELETE", QStringLiteral("/inboxes/") + invite.inbox + QStringLiteral("/replies/") + id);
    outgoing.sign = identity->sign;
    addReviewerHeaders(outgoing, invite, *identity);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Any answer, error or not, only finishes the promise.
    send(outgoing, [promise](const Answer&) { promise->finish(); });
    return future;
}

// Finishes with the id the service assigns to the stored blob.
QFuture<Result<QString>> postLink(QByteArray blob, const QString& token)
{
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return finished<Result<QString>>(std::unexpected(noKeys()));
    const std::optional<QString> hash = tokenHash(token);
    if (!hash)
        return finished<Result<QString>>(std::unexpected(badRequest()));
    const std::optional<Outgoing> outgoing =
        signedObject(ownInboxPath() + QStringLiteral("/links"),
                     QJsonObject{{QStringLiteral("to"), *hash}, {QStringLiteral("blob"), base64url(blob)}}, *identity);
    if (!outgoing)
        return finished<Result<QString>>(std::unexpected(undecodable()));
    return exchange<QString>(*outgoing, [](Answer answer) -> Result<QString> {
        if (!answer)
            return std::unexpected(answer.error());
        // An answer without a string "id" in a top-level object counts as undecodable, even though
        // the service accepted the request.
        const std::optional<JsonNode> object = JsonNode::parse(*answer, JsonNode::Limits{maxObjectNodes});
        const JsonNode* id =
            object && object->type == JsonNode::Type::object ? object->member(QLatin1StringView("id")) : nullptr;
        if (!id || id->type != JsonNode::Type::string)
            return std::unexpected(undecodable());
        return id->string;
    });
}

// This needs no identity and sends no signature: anyone holding the id can fetch the blob.
QFuture<Result<QByteArray>> getLink(const QString& id)
{
    if (!isPathSegment(id))
        return finished<Result<QByteArray>>(std::unexpected(badRequest()));
    return exchange<QByteArray>(make("GET", QStringLiteral("/links/") + id), [](Answer answer) -> Result<QByteArray> {
        if (!answer)
            return std::unexpected(answer.error());
        const std::optional<JsonNode> object = JsonNode::parse(*answer, JsonNode::Limits{maxObjectNodes});
        const JsonNode* blob =
            object && object->type == JsonNode::Type::object ? object->member(QLatin1StringView("blob")) : nullptr;
        if (!blob || blob->type != JsonNode::Type::string)
            return std::unexpected(undecodable());
        std::optional<QByteArray> bytes = fromBase64url(blob->string);
        // A blob string that is not valid base64url is reported as bad_request, kept apart from a
        // wrongly shaped answer, which is reported as an encoding error.
        if (!bytes)
            return std::unexpected(badRequest());
        return std::move(*bytes);
    });
}

QFuture<Result<void>> postFeedback(QByteArray sealed)
{
    const std::optional<Identity> identity = Identity::current();
    if (!identity)
        return finished<Result<void>>(std::unexpected(noKeys()));
    // Goes to a fixed path, unsigned, with only the sender key header and no token, since it names
    // no invite.
    Outgoing outgoing = make("POST", QStringLiteral("/feedback"));
    outgoing.body = std::move(sealed);
    outgoing.contentType = "application/octet-stream";
    outgoing.carriesPackage = true;
    outgoing.headers.append({"X-Tolvan-Sender", senderKey(*identity)});
    return exchange<void>(outgoing, [](Answer answer) -> Result<void> {
        if (!answer)
            return std::unexpected(answer.error());
        logInfo(QStringLiteral("mailbox: feedback posted"));
        return {};
    });
}

} // namespace tolvan::Mailbox
