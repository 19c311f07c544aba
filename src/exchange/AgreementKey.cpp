#include "exchange/AgreementKey.h"

#include "exchange/Crypto.h"
#include "exchange/RawKey.h"

#include <openssl/evp.h>

namespace tolvan {

AgreementKey::AgreementKey(std::shared_ptr<evp_pkey_st> key, QByteArray publicKey)
    : m_key(std::move(key))
    , m_public(std::move(publicKey))
{
}

std::optional<AgreementKey> AgreementKey::fromRaw(QByteArrayView raw)
{
    std::shared_ptr<EVP_PKEY> key = RawKey::privateKey(RawKey::Type::x25519, raw);
    QByteArray publicKey = RawKey::publicBytes(key.get());
    if (publicKey.isEmpty())
        return std::nullopt;
    return AgreementKey(std::move(key), std::move(publicKey));
}

std::optional<AgreementKey> AgreementKey::generate()
{
    const auto raw = Crypto::randomBytes(32);
    return raw ? fromRaw(*raw) : std::nullopt;
}

QByteArray AgreementKey::raw() const
{
    return RawKey::privateBytes(m_key.get());
}

std::optional<QByteArray> AgreementKey::sharedSecret(QByteArrayView peerPublicKey) const
{
    // Null as well for a peer key of another length.
    const std::shared_ptr<EVP_PKEY> peer = RawKey::publicKey(RawKey::Type::x25519, peerPublicKey);
    if (!peer)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(m_key.get(), nullptr),
                                                                      EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_derive_init(context.get()) != 1
        || EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 0) != 1)
        return std::nullopt;
    QByteArray secret(32, Qt::Uninitialized);
    size_t length = size_t(secret.size());
    if (EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1 || length != 32)
        return std::nullopt;
    // OpenSSL refuses the all-zero result itself; checked here as well, so
    // the rule does not rest on one library version.
    unsigned char any = 0;
    for (const char byte : secret)
        any |= static_cast<unsigned char>(byte);
    if (any == 0)
        return std::nullopt;
    return secret;
}

} // namespace tolvan
