#include "mailbox/ShortLink.h"

#include "exchange/Aead.h"
#include "exchange/Crypto.h"
#include "foundation/CanonicalJson.h"
#include "foundation/Encodings.h"
#include "mailbox/Mailbox.h"

#include <QPromise>
#include <QRegularExpression>

namespace tolvan::ShortLink {
namespace {

constexpr int keyBytes = 16;

template <typename T>
QFuture<std::optional<T>> absent()
{
    QPromise<std::optional<T>> promise;
    promise.start();
    promise.addResult(std::nullopt);
    promise.finish();
    return promise.future();
}

} // namespace

std::optional<Parts> parts(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral("/i/([A-Za-z0-9_-]{8})#([A-Za-z0-9_-]{22})$"));
    // "$" would also match before a final line feed; trimming leaves none.
    const QRegularExpressionMatch match = pattern.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    std::optional<QByteArray> key = fromBase64url(match.capturedView(2));
    if (!key || key->size() != keyBytes)
        return std::nullopt;
    return Parts{match.captured(1), std::move(*key)};
}

QFuture<std::optional<Invite>> resolve(const QString& text)
{
    const std::optional<Parts> link = parts(text);
    if (!link)
        return absent<Invite>();
    return Mailbox::getLink(link->id).then([key = link->key](const Mailbox::Result<QByteArray>& blob)
                                               -> std::optional<Invite> {
        if (!blob)
            return std::nullopt;
        const std::optional<QByteArray> opened = Aead::openBox(Aead::Cipher::aes128gcm, key, *blob);
        if (!opened)
            return std::nullopt;
        return Invite::parse(base64url(*opened));
    });
}

QFuture<std::optional<QString>> make(const Invite& invite)
{
    const auto json = canonicalJSON(invite.toJson());
    const std::optional<QByteArray> key = Crypto::randomBytes(keyBytes);
    const std::optional<QByteArray> nonce = Crypto::randomBytes(Aead::nonceLength);
    if (!json || !key || !nonce)
        return absent<QString>();
    const std::optional<QByteArray> box = Aead::sealBox(Aead::Cipher::aes128gcm, *key, *nonce, *json);
    if (!box)
        return absent<QString>();
    QString web = Mailbox::config().webAddress;
    while (web.endsWith(u'/'))
        web.chop(1);
    return Mailbox::postLink(*box, invite.token)
        .then([web, key = *key](const Mailbox::Result<QString>& id) -> std::optional<QString> {
            if (!id)
                return std::nullopt;
            // The service's id goes into the link unchecked otherwise: one
            // that is not 8 characters of the alphabet (or carries more text)
            // would make a link that never resolves.
            const QString link = web + QStringLiteral("/i/") + *id + u'#' + base64url(key);
            const std::optional<Parts> back = parts(link);
            if (!back || back->id != *id)
                return std::nullopt;
            return link;
        });
}

} // namespace tolvan::ShortLink
