#include "exchange/VerifyingKey.h"

#include "exchange/RawKey.h"

#include <openssl/evp.h>

namespace tolvan {

VerifyingKey::VerifyingKey(std::shared_ptr<evp_pkey_st> key, QByteArray raw)
    : m_key(std::move(key))
    , m_raw(std::move(raw))
{
}

std::optional<VerifyingKey> VerifyingKey::fromRaw(QByteArrayView raw)
{
    std::shared_ptr<EVP_PKEY> key = RawKey::publicKey(RawKey::Type::ed25519, raw);
    if (!key)
        return std::nullopt;
    return VerifyingKey(std::move(key), raw.toByteArray());
}

bool VerifyingKey::verify(QByteArrayView message, QByteArrayView signature) const
{
    if (signature.size() != 64)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
                            size_t(message.size()))
        == 1;
}

} // namespace tolvan
