#include "exchange/VerifyingKey.h"

#include <openssl/evp.h>

namespace tolvan {

VerifyingKey::VerifyingKey(std::shared_ptr<evp_pkey_st> key, QByteArray raw)
    : m_key(std::move(key))
    , m_raw(std::move(raw))
{
}

std::optional<VerifyingKey> VerifyingKey::fromRaw(QByteArrayView raw)
{
    if (raw.size() != 32)
        return std::nullopt;
    std::shared_ptr<EVP_PKEY> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()),
                                    size_t(raw.size())),
        EVP_PKEY_free);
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
