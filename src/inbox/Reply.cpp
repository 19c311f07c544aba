/*
 * Builds, seals and opens replies: JSON records of a version, package, state, optional note, time
 * and signature. Sealing signs the canonical JSON without `sig` and stores the base64url
 * signature. It then HPKE-seals the canonical JSON to the recipient and frames it as magic, a
 * two-byte big-endian key length, the encapsulated key and the ciphertext. Opening reverses these
 * steps and checks the signature with the maker's key over the same unsigned bytes.
 */
#include "inbox/Reply.h"

#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/VerifyingKey.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "foundation/JsonNode.h"

#include <QJsonValue>

namespace tolvan {
namespace {

using Failure = FeedbackPackage::Failure;

// A reply is six members; anything holding far more values than that is
// not one, and the reader stops before it builds them.
constexpr qsizetype maxReplyNodes = 64;

std::unexpected<Failure> fail(Failure::Kind kind)
{
    return std::unexpected(Failure::of(kind));
}

// Absent: the member is missing or null. `ok` turns false for any other
// type than text.
std::optional<QString> text(const JsonNode& json, QLatin1StringView key, bool& ok)
{
    // `ok` is only ever set to false, so one flag gathers failures across several calls.
    const JsonNode* member = json.member(key);
    if (!member || member->type == JsonNode::Type::null)
        return std::nullopt;
    if (member->type != JsonNode::Type::string) {
        ok = false;
        return std::nullopt;
    }
    return member->string;
}

std::optional<qint64> integer(const JsonNode& json, QLatin1StringView key)
{
    const JsonNode* member = json.member(key);
    if (!member || member->type != JsonNode::Type::number)
        return std::nullopt;
    // A number without an integer value gives none here as well.
    return member->integer;
}

} // namespace

QByteArrayView Reply::magic()
{
    // The 10 bytes that open and sealed frame each reply with.
    return QByteArrayView("TOLVANRPL1");
}

QByteArrayView Reply::info()
{
    // Used as the HPKE info in both sealed and open, so the two must agree.
    return QByteArrayView("tolvan-reply-v1");
}

QJsonObject Reply::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1StringView("v"), v);
    json.insert(QLatin1StringView("package"), package);
    json.insert(QLatin1StringView("state"), state);
    // Absent note and sig are left out rather than written as null, so the signed form has no sig
    // member.
    if (note)
        json.insert(QLatin1StringView("note"), *note);
    json.insert(QLatin1StringView("at"), at);
    if (sig)
        json.insert(QLatin1StringView("sig"), *sig);
    return json;
}

std::optional<Reply> Reply::fromJson(const JsonNode& json)
{
    if (json.type != JsonNode::Type::object)
        return std::nullopt;
    const std::optional<qint64> version = integer(json, QLatin1StringView("v"));
    const std::optional<qint64> at = integer(json, QLatin1StringView("at"));
    // A missing v or at makes ok false from the start, and the text calls cannot set it back.
    bool ok = version && at;
    const std::optional<QString> package = text(json, QLatin1StringView("package"), ok);
    const std::optional<QString> state = text(json, QLatin1StringView("state"), ok);
    Reply reply;
    reply.note = text(json, QLatin1StringView("note"), ok);
    reply.sig = text(json, QLatin1StringView("sig"), ok);
    // package and state are required; note and sig may be missing or null.
    if (!ok || !package || !state)
        return std::nullopt;
    reply.v = *version;
    reply.package = *package;
    reply.state = *state;
    reply.at = *at;
    return reply;
}

std::optional<QByteArray> Reply::signedBytes() const
{
    // Clearing sig makes signing and verifying cover the same bytes whether or not a signature is
    // already set.
    Reply unsigned_ = *this;
    unsigned_.sig.reset();
    auto bytes = canonicalJSON(unsigned_.toJson());
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::expected<QByteArray, FeedbackPackage::Failure> Reply::sealed(QByteArrayView to, const Identity& identity) const
{
    const std::optional<QByteArray> bytes = signedBytes();
    if (!bytes)
        return fail(Failure::Kind::encoding);
    const std::optional<QByteArray> signature = identity.sign.sign(*bytes);
    if (!signature)
        return fail(Failure::Kind::signing);
    Reply signed_ = *this;
    signed_.sig = base64url(*signature);
    const auto plaintext = canonicalJSON(signed_.toJson());
    if (!plaintext)
        return fail(Failure::Kind::encoding);

    // The associated data is empty on both sides.
    const std::expected<Hpke::Sealed, Hpke::Error> sealed = Hpke::seal(to, info(), {}, *plaintext);
    if (!sealed) {
        const bool badKey =
            sealed.error() == Hpke::Error::badRecipientKey || sealed.error() == Hpke::Error::zeroSharedSecret;
        // A rejected recipient key or a zero shared secret is reported as damaged; any other HPKE
        // error as sealing.
        return fail(badKey ? Failure::Kind::damaged : Failure::Kind::sealing);
    }
    // Magic (10) plus 2 length bytes plus key and ciphertext; for example a 32-byte key and
    // 200-byte ciphertext make 244.
    const qsizetype size = magic().size() + 2 + sealed->enc.size() + sealed->ciphertext.size();
    if (size > maxSealedBytes)
        return fail(Failure::Kind::tooBig);
    QByteArray out;
    out.reserve(size);
    out.append(magic());
    out.append(char(sealed->enc.size() >> 8 & 0xFF));
    out.append(char(sealed->enc.size() & 0xFF));
    out.append(sealed->enc);
    out.append(sealed->ciphertext);
    return out;
}

std::optional<Reply> Reply::open(QByteArrayView data, const QString& makerKey, const Identity& identity)
{
    // More than 12 bytes are needed: the magic, two length bytes and something after them.
    if (data.size() > maxSealedBytes || data.size() <= 12 || data.first(10) != magic())
        return std::nullopt;
    // Big-endian; for example, bytes 0x00 0x20 give 32.
    const qsizetype encLength = qsizetype(quint8(data[10])) << 8 | quint8(data[11]);
    // At least one ciphertext byte must follow the encapsulated key.
    if (12 + encLength >= data.size())
        return std::nullopt;
    const std::expected<QByteArray, Hpke::Error> plaintext =
        Hpke::open(identity.seal, data.sliced(12, encLength), info(), {}, data.sliced(12 + encLength));
    if (!plaintext)
        return std::nullopt;
    const std::optional<JsonNode> json = JsonNode::parse(*plaintext, JsonNode::Limits{maxReplyNodes});
    if (!json)
        return std::nullopt;
    std::optional<Reply> reply = fromJson(*json);
    // Only version 1 with a signature is accepted.
    if (!reply || reply->v != 1 || !reply->sig)
        return std::nullopt;
    const std::optional<QByteArray> signature = fromBase64url(*reply->sig);
    if (!signature)
        return std::nullopt;
    const std::optional<QByteArray> keyBytes = fromBase64url(makerKey);
    const std::optional<VerifyingKey> key = keyBytes ? VerifyingKey::fromRaw(*keyBytes) : std::nullopt;
    if (!key)
        return std::nullopt;
    // The signed bytes are rebuilt from the parsed fields, so the signature covers the values
    // rather than the exact bytes sent.
    const std::optional<QByteArray> bytes = reply->signedBytes();
    if (!bytes || !key->verify(*bytes, *signature))
        return std::nullopt;
    return reply;
}

} // namespace tolvan
