#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_pkey_st;

// The OpenSSL side of the exchange's 32-byte keys: the key objects made from
// raw bytes and the raw bytes read back out of them. Used by the key types
// only; nothing outside this folder sees an EVP_PKEY.
namespace tolvan::RawKey {

enum class Type { ed25519, x25519 };

// A key object from the 32 raw bytes of a private or a public key; null for
// any other length and for bytes OpenSSL refuses.
std::shared_ptr<evp_pkey_st> privateKey(Type type, QByteArrayView raw);
std::shared_ptr<evp_pkey_st> publicKey(Type type, QByteArrayView raw);

// The 32 raw bytes of the key's public or private half; empty when the key
// has no such half or gives another length.
QByteArray publicBytes(const evp_pkey_st* key);
QByteArray privateBytes(const evp_pkey_st* key);

} // namespace tolvan::RawKey
