#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Authenticated encryption with a 32-byte key, a 12-byte nonce and a 16-byte
// tag appended to the ciphertext.
namespace tolvan::Aead {

enum class Cipher {
    aes256gcm,        // the tokens kept in the store files
    chacha20poly1305, // packages and replies (inside HPKE)
};

inline constexpr int keyLength = 32;
inline constexpr int nonceLength = 12;
inline constexpr int tagLength = 16;

// ciphertext ‖ tag; absent for a key or nonce of the wrong length or when
// the cipher fails.
std::optional<QByteArray> seal(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad,
                               QByteArrayView plaintext);

// The plaintext; absent unless the tag proves the ciphertext, the nonce and
// the associated data unchanged under this key.
std::optional<QByteArray> open(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad,
                               QByteArrayView sealed);

} // namespace tolvan::Aead
