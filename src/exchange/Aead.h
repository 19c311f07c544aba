#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Authenticated encryption with a 12-byte nonce and a 16-byte tag appended to
// the ciphertext; the key's length is the cipher's.
namespace tolvan::Aead {

enum class Cipher {
    aes256gcm,        // the tokens kept in the store files
    chacha20poly1305, // packages and replies (inside HPKE)
    aes128gcm,        // short-link blobs
};

// 16 bytes for AES-128-GCM, 32 for the others.
constexpr int keyLength(Cipher cipher)
{
    return cipher == Cipher::aes128gcm ? 16 : 32;
}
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

// The combined box: nonce ‖ ciphertext ‖ tag.
std::optional<QByteArray> sealBox(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext);
// The plaintext of a combined box; absent for a box too short to hold a
// nonce and a tag, or one that does not open.
std::optional<QByteArray> openBox(Cipher cipher, QByteArrayView key, QByteArrayView box);

} // namespace tolvan::Aead
