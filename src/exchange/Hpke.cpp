#include "exchange/Hpke.h"

#include "exchange/Aead.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <initializer_list>
#include <memory>

namespace tolvan::Hpke {
namespace {

constexpr QByteArrayView versionLabel("HPKE-v1");
// "KEM" ‖ kem_id 0x0020
constexpr char kemSuiteBytes[] = {'K', 'E', 'M', 0x00, 0x20};
// "HPKE" ‖ kem_id 0x0020 ‖ kdf_id 0x0001 ‖ aead_id 0x0003
constexpr char hpkeSuiteBytes[] = {'H', 'P', 'K', 'E', 0x00, 0x20, 0x00, 0x01, 0x00, 0x03};
constexpr QByteArrayView kemSuite(kemSuiteBytes, sizeof kemSuiteBytes);
constexpr QByteArrayView hpkeSuite(hpkeSuiteBytes, sizeof hpkeSuiteBytes);
constexpr int hashLength = 32;

// HMAC-SHA256, set up once: each message dups this context instead of
// fetching the MAC and the digest again.
const EVP_MAC_CTX* hmacTemplate()
{
    static EVP_MAC_CTX* const prototype = [] {
        EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!mac)
            return static_cast<EVP_MAC_CTX*>(nullptr);
        EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
        EVP_MAC_free(mac);
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (context && EVP_MAC_CTX_set_params(context, params) != 1) {
            EVP_MAC_CTX_free(context);
            return static_cast<EVP_MAC_CTX*>(nullptr);
        }
        return context;
    }();
    return prototype;
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// HMAC-SHA256 of the parts joined; empty on failure. An empty key is the
// HKDF's default salt, which HMAC pads to the same block as 32 zero bytes.
QByteArray hmac(QByteArrayView key, std::initializer_list<QByteArrayView> parts)
{
    const EVP_MAC_CTX* const prototype = hmacTemplate();
    if (!prototype)
        return {};
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(
        EVP_MAC_CTX_dup(const_cast<EVP_MAC_CTX*>(prototype)), EVP_MAC_CTX_free);
    static const QByteArray zeroSalt(hashLength, '\0');
    const QByteArrayView usedKey = key.isEmpty() ? QByteArrayView(zeroSalt) : key;
    if (!context || EVP_MAC_init(context.get(), bytes(usedKey), size_t(usedKey.size()), nullptr) != 1)
        return {};
    for (const QByteArrayView part : parts)
        if (!part.isEmpty() && EVP_MAC_update(context.get(), bytes(part), size_t(part.size())) != 1)
            return {};
    QByteArray out(hashLength, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_MAC_final(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, size_t(out.size())) != 1
        || length != size_t(hashLength))
        return {};
    return out;
}

QByteArray labeledExtract(QByteArrayView suite, QByteArrayView salt, QByteArrayView label, QByteArrayView ikm)
{
    return hmac(salt, {versionLabel, suite, label, ikm});
}

// Every output here fits one HMAC block (L ≤ 32), so the expansion is T(1).
QByteArray labeledExpand(QByteArrayView suite, QByteArrayView prk, QByteArrayView label, QByteArrayView info,
                         int length)
{
    const char lengthBytes[] = {char((length >> 8) & 0xff), char(length & 0xff)};
    const char counter = 0x01;
    const QByteArray block = hmac(prk, {QByteArrayView(lengthBytes, 2), versionLabel, suite, label, info,
                                        QByteArrayView(&counter, 1)});
    return block.isEmpty() ? QByteArray() : block.first(length);
}

// DHKEM's ExtractAndExpand.
QByteArray kemSharedSecret(QByteArrayView dh, QByteArrayView enc, QByteArrayView recipientPublicKey)
{
    const QByteArray prk = labeledExtract(kemSuite, {}, "eae_prk", dh);
    if (prk.isEmpty())
        return {};
    const QByteArray kemContext = enc.toByteArray() + recipientPublicKey.toByteArray();
    return labeledExpand(kemSuite, prk, "shared_secret", kemContext, hashLength);
}

// The key schedule of base mode: no pre-shared key, no sender key.
std::expected<Context, Error> keySchedule(QByteArray sharedSecret, QByteArrayView info)
{
    if (sharedSecret.isEmpty())
        return std::unexpected(Error::failed);
    static const QByteArray pskIdHash = labeledExtract(hpkeSuite, {}, "psk_id_hash", {});
    const QByteArray infoHash = labeledExtract(hpkeSuite, {}, "info_hash", info);
    const QByteArray secret = labeledExtract(hpkeSuite, sharedSecret, "secret", {});
    if (pskIdHash.isEmpty() || infoHash.isEmpty() || secret.isEmpty())
        return std::unexpected(Error::failed);
    const QByteArray keyScheduleContext = QByteArray(1, '\0') + pskIdHash + infoHash;
    Context context{std::move(sharedSecret), labeledExpand(hpkeSuite, secret, "key", keyScheduleContext, 32),
                    labeledExpand(hpkeSuite, secret, "base_nonce", keyScheduleContext, Aead::nonceLength)};
    if (context.key.isEmpty() || context.baseNonce.isEmpty())
        return std::unexpected(Error::failed);
    return context;
}

} // namespace

QString caseName(Error error)
{
    switch (error) {
    case Error::badRecipientKey: return QStringLiteral("badRecipientKey");
    case Error::badEnc: return QStringLiteral("badEnc");
    case Error::zeroSharedSecret: return QStringLiteral("zeroSharedSecret");
    case Error::notAuthentic: return QStringLiteral("notAuthentic");
    case Error::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

std::expected<Sender, Error> setupSender(QByteArrayView recipientPublicKey, QByteArrayView info,
                                         const std::optional<AgreementKey>& ephemeral)
{
    if (recipientPublicKey.size() != 32)
        return std::unexpected(Error::badRecipientKey);
    const std::optional<AgreementKey> chosen = ephemeral ? ephemeral : AgreementKey::generate();
    if (!chosen)
        return std::unexpected(Error::failed);
    const auto dh = chosen->sharedSecret(recipientPublicKey);
    if (!dh)
        return std::unexpected(Error::zeroSharedSecret);
    const QByteArray& enc = chosen->publicKey();
    auto context = keySchedule(kemSharedSecret(*dh, enc, recipientPublicKey), info);
    if (!context)
        return std::unexpected(context.error());
    return Sender{enc, std::move(*context)};
}

std::expected<Context, Error> setupRecipient(const AgreementKey& recipient, QByteArrayView enc, QByteArrayView info)
{
    if (enc.size() != encLength)
        return std::unexpected(Error::badEnc);
    const auto dh = recipient.sharedSecret(enc);
    if (!dh)
        return std::unexpected(Error::zeroSharedSecret);
    return keySchedule(kemSharedSecret(*dh, enc, recipient.publicKey()), info);
}

std::expected<Sealed, Error> seal(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView aad,
                                  QByteArrayView plaintext, const std::optional<AgreementKey>& ephemeral)
{
    auto sender = setupSender(recipientPublicKey, info, ephemeral);
    if (!sender)
        return std::unexpected(sender.error());
    // Message 0: the nonce is the base nonce itself.
    auto ciphertext = Aead::seal(Aead::Cipher::chacha20poly1305, sender->context.key, sender->context.baseNonce, aad,
                                 plaintext);
    if (!ciphertext)
        return std::unexpected(Error::failed);
    return Sealed{std::move(sender->enc), std::move(*ciphertext)};
}

std::expected<QByteArray, Error> open(const AgreementKey& recipient, QByteArrayView enc, QByteArrayView info,
                                      QByteArrayView aad, QByteArrayView ciphertext)
{
    const auto context = setupRecipient(recipient, enc, info);
    if (!context)
        return std::unexpected(context.error());
    auto plaintext = Aead::open(Aead::Cipher::chacha20poly1305, context->key, context->baseNonce, aad, ciphertext);
    if (!plaintext)
        return std::unexpected(Error::notAuthentic);
    return std::move(*plaintext);
}

} // namespace tolvan::Hpke
