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
    static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
    switch (cipher) {
    case Cipher::aes256gcm: return aes;
    case Cipher::chacha20poly1305: return chacha;
    case Cipher::aes128gcm: return aes128;
    }
    return nullptr;
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

bool usable(Cipher cipher, const EVP_CIPHER* chosen, QByteArrayView key, QByteArrayView nonce)
{
    return chosen && key.size() == keyLength(cipher) && nonce.size() == nonceLength;
}

} // namespace

std::optional<QByteArray> seal(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView aad,
                               QByteArrayView plaintext)
{
    const EVP_CIPHER* const chosen = algorithm(cipher);
    if (!usable(cipher, chosen, key, nonce))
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
    if (!usable(cipher, chosen, key, nonce) || sealed.size() < tagLength)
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

std::optional<QByteArray> sealBox(Cipher cipher, QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext)
{
    std::optional<QByteArray> sealed = seal(cipher, key, nonce, {}, plaintext);
    if (!sealed)
        return std::nullopt;
    return nonce.toByteArray() + *sealed;
}

std::optional<QByteArray> openBox(Cipher cipher, QByteArrayView key, QByteArrayView box)
{
    if (box.size() < nonceLength + tagLength)
        return std::nullopt;
    return open(cipher, key, box.first(nonceLength), {}, box.sliced(nonceLength));
}

} // namespace tolvan::Aead
