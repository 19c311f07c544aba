#include "exchange/RawKey.h"

#include <openssl/evp.h>

namespace tolvan::RawKey {
namespace {

constexpr qsizetype keySize = 32;

int evpType(Type type)
{
    switch (type) {
    case Type::ed25519: return EVP_PKEY_ED25519;
    case Type::x25519: return EVP_PKEY_X25519;
    }
    return EVP_PKEY_NONE;
}

using Make = EVP_PKEY* (*)(int, ENGINE*, const unsigned char*, size_t);
using Read = int (*)(const EVP_PKEY*, unsigned char*, size_t*);

std::shared_ptr<EVP_PKEY> make(Make make, Type type, QByteArrayView raw)
{
    if (raw.size() != keySize)
        return nullptr;
    return std::shared_ptr<EVP_PKEY>(
        make(evpType(type), nullptr, reinterpret_cast<const unsigned char*>(raw.data()), size_t(raw.size())),
        EVP_PKEY_free);
}

QByteArray read(Read read, const EVP_PKEY* key)
{
    if (!key)
        return {};
    QByteArray bytes(keySize, Qt::Uninitialized);
    size_t length = size_t(bytes.size());
    if (read(key, reinterpret_cast<unsigned char*>(bytes.data()), &length) != 1 || length != size_t(keySize))
        return {};
    return bytes;
}

} // namespace

std::shared_ptr<evp_pkey_st> privateKey(Type type, QByteArrayView raw)
{
    return make(EVP_PKEY_new_raw_private_key, type, raw);
}

std::shared_ptr<evp_pkey_st> publicKey(Type type, QByteArrayView raw)
{
    return make(EVP_PKEY_new_raw_public_key, type, raw);
}

QByteArray publicBytes(const evp_pkey_st* key)
{
    return read(EVP_PKEY_get_raw_public_key, key);
}

QByteArray privateBytes(const evp_pkey_st* key)
{
    return read(EVP_PKEY_get_raw_private_key, key);
}

} // namespace tolvan::RawKey
