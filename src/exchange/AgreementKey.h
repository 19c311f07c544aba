#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace tolvan {

// An X25519 private key: packages and replies are sealed to its public half.
// A value; copies share the one key object.
class AgreementKey {
public:
    // From the 32 raw bytes of the private key; absent for any other length.
    static std::optional<AgreementKey> fromRaw(QByteArrayView raw);
    // A new random key; absent when the random generator fails.
    static std::optional<AgreementKey> generate();

    // The 32 raw bytes of the private key, as given (not clamped).
    QByteArray raw() const;
    // The 32 raw bytes of the public key.
    const QByteArray& publicKey() const { return m_public; }

    // X25519 of this key and the peer's 32-byte public key. Absent for a
    // peer key of another length and for the all-zero result that a peer
    // key of small order gives, which would make the secret public.
    std::optional<QByteArray> sharedSecret(QByteArrayView peerPublicKey) const;

private:
    AgreementKey(std::shared_ptr<evp_pkey_st> key, QByteArray publicKey);

    std::shared_ptr<evp_pkey_st> m_key;
    QByteArray m_public;
};

} // namespace tolvan
