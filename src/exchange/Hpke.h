#pragma once

#include "exchange/AgreementKey.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>

// Hybrid public-key encryption (RFC 9180) in base mode with the one suite
// packages and replies use: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and
// ChaCha20-Poly1305. Every context seals or opens exactly one message (the
// one of sequence number 0); the callers give each message its own `info`.
// OpenSSL 3.0 has no HPKE, so the scheme is built here on its X25519, HMAC
// and AEAD, and checked against the RFC's published vectors.
namespace tolvan::Hpke {

inline constexpr int encLength = 32; // the encapsulated key: the sender's ephemeral X25519 public key

enum class Error {
    badRecipientKey,  // the recipient's public key is not 32 bytes
    badEnc,           // the encapsulated key is not 32 bytes
    zeroSharedSecret, // a key of small order: X25519 gave all zeros
    notAuthentic,     // the ciphertext, `info` or `aad` was changed, or it is for another key
    failed,           // the random generator or a cipher failed
};

// The case name, for log lines.
QString caseName(Error error);

// The key schedule's result for one message.
struct Context {
    QByteArray sharedSecret; // 32 bytes, from the KEM
    QByteArray key;          // 32 bytes, the AEAD key
    QByteArray baseNonce;    // 12 bytes, the nonce of message 0
};

struct Sender {
    QByteArray enc;
    Context context;
};

// The sender's side: encapsulates to the recipient's public key. The
// ephemeral key is new and random unless given (as the published vectors
// give theirs).
std::expected<Sender, Error> setupSender(QByteArrayView recipientPublicKey, QByteArrayView info,
                                         const std::optional<AgreementKey>& ephemeral = std::nullopt);
// The recipient's side, from the sender's `enc`.
std::expected<Context, Error> setupRecipient(const AgreementKey& recipient, QByteArrayView enc, QByteArrayView info);

struct Sealed {
    QByteArray enc;        // 32 bytes
    QByteArray ciphertext; // the plaintext's length plus a 16-byte tag
};

// Seals one message to the recipient's public key.
std::expected<Sealed, Error> seal(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView aad,
                                  QByteArrayView plaintext,
                                  const std::optional<AgreementKey>& ephemeral = std::nullopt);
// Opens one message sealed to this key.
std::expected<QByteArray, Error> open(const AgreementKey& recipient, QByteArrayView enc, QByteArrayView info,
                                      QByteArrayView aad, QByteArrayView ciphertext);

} // namespace tolvan::Hpke
