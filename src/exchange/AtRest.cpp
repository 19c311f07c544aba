#include "exchange/AtRest.h"

#include "exchange/Aead.h"
#include "exchange/Crypto.h"
#include "exchange/DeviceKeys.h"
#include "foundation/Encodings.h"

#include <QStringDecoder>

namespace tolvan::AtRest {
namespace {

std::function<void()>& foreignTokenHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void setOnForeignToken(std::function<void()> handler)
{
    foreignTokenHandler() = std::move(handler);
}

std::optional<QByteArray> key()
{
    return DeviceKeys::shared().atRestKey();
}

std::optional<QString> sealForDisk(const QString& token)
{
    if (token.isEmpty() || token.startsWith(prefix))
        return token;
    const auto atRest = DeviceKeys::shared().atRest();
    if (!atRest) {
        if (atRest.error() == DeviceKeys::Absence::unknown)
            return std::nullopt;
        return token;
    }
    const auto nonce = Crypto::randomBytes(Aead::nonceLength);
    if (!nonce)
        return token;
    const auto box = Aead::seal(Aead::Cipher::aes256gcm, *atRest, *nonce, {}, token.toUtf8());
    if (!box)
        return token;
    return prefix + base64url(*nonce + *box);
}

std::optional<QString> open(const QString& stored)
{
    if (!stored.startsWith(prefix))
        return stored;
    const auto atRest = key();
    if (!atRest)
        return std::nullopt;
    const auto box = fromBase64url(QStringView(stored).sliced(prefix.size()));
    if (!box || box->size() < Aead::nonceLength + Aead::tagLength)
        return std::nullopt;
    const auto plain = Aead::open(Aead::Cipher::aes256gcm, *atRest, box->first(Aead::nonceLength), {},
                                  QByteArrayView(*box).sliced(Aead::nonceLength));
    if (!plain) {
        if (const std::function<void()>& handler = foreignTokenHandler())
            handler();
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = decoder(*plain);
    if (decoder.hasError())
        return std::nullopt;
    return token;
}

} // namespace tolvan::AtRest
