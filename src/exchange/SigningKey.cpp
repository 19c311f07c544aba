#include "exchange/SigningKey.h"

#include "exchange/Crypto.h"
#include "exchange/RawKey.h"

#include <openssl/evp.h>

namespace tolvan {

SigningKey::SigningKey(std::shared_ptr<evp_pkey_st> key, QByteArray publicKey)
    : m_key(std::move(key))
    , m_public(std::move(publicKey))
{
}

std::optional<SigningKey> SigningKey::fromRaw(QByteArrayView raw)
{
    std::shared_ptr<EVP_PKEY> key = RawKey::privateKey(RawKey::Type::ed25519, raw);
    QByteArray publicKey = RawKey::publicBytes(key.get());
    if (publicKey.isEmpty())
        return std::nullopt;
    return SigningKey(std::move(key), std::move(publicKey));
}

std::optional<SigningKey> SigningKey::generate()
{
    const auto seed = Crypto::randomBytes(32);
    return seed ? fromRaw(*seed) : std::nullopt;
}

QByteArray SigningKey::raw() const
{
    return RawKey::privateBytes(m_key.get());
}

std::optional<QByteArray> SigningKey::sign(QByteArrayView message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return std::nullopt;
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), size_t(message.size()))
            != 1
        || length != 64)
        return std::nullopt;
    return signature;
}

} // namespace tolvan
