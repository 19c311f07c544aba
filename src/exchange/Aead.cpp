#include "exchange/Aead.h"

#include <openssl/evp.h>

#include <memory>

namespace tolvan::Aead {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Fetched once: a fetch per message would cost more than a short message.
const EVP_CIPHER* algorithm(Cipher cipher)
{
    static EVP_CIPHER* const aes = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    static EVP_CIPHER* const chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return cipher == Cipher::aes256gcm ? aes : chacha;
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

bool usable(const EVP_CIPHER* cipher, QByteArrayView key, QByteArrayView nonce)
{
    return cipher && key.size() == keyLength && nonce.size() == nonceLength;
}

} // namespace

std::optional<QByteArray> seal(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad,
                               QByteArrayView plaintext)
{
    const EVP_CIPHER* const chosen = algorithm(cipher);
    if (!usable(chosen, key, nonce))
        return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex2(context.get(), chosen, bytes(key), bytes(nonce), nullptr) != 1)
        return std::nullopt;
    int length = 0;
    if (!aad.isEmpty() && EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray out(plaintext.size() + tagLength, Qt::Uninitialized);
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (!plaintext.isEmpty()) {
        if (EVP_EncryptUpdate(context.get(), cursor, &length, bytes(plaintext), int(plaintext.size())) != 1)
            return std::nullopt;
        written = length;
    }
    if (EVP_EncryptFinal_ex(context.get(), cursor + written, &length) != 1)
        return std::nullopt;
    written += length;
    if (written != plaintext.size()
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, tagLength, cursor + written) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> open(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad,
                               QByteArrayView sealed)
{
    const EVP_CIPHER* const chosen = algorithm(cipher);
    if (!usable(chosen, key, nonce) || sealed.size() < tagLength)
        return std::nullopt;
    const QByteArrayView ciphertext = sealed.first(sealed.size() - tagLength);
    QByteArray tag = sealed.last(tagLength).toByteArray();
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex2(context.get(), chosen, bytes(key), bytes(nonce), nullptr) != 1)
        return std::nullopt;
    int length = 0;
    if (!aad.isEmpty() && EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1)
        return std::nullopt;
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (!ciphertext.isEmpty()) {
        if (EVP_DecryptUpdate(context.get(), cursor, &length, bytes(ciphertext), int(ciphertext.size())) != 1)
            return std::nullopt;
        written = length;
    }
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, tagLength, tag.data()) != 1)
        return std::nullopt;
    // The tag is checked here; nothing decrypted counts before it passed.
    if (EVP_DecryptFinal_ex(context.get(), cursor + written, &length) != 1)
        return std::nullopt;
    if (written + length != ciphertext.size())
        return std::nullopt;
    return out;
}

} // namespace tolvan::Aead
