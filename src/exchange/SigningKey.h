#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace tolvan {

// An Ed25519 private key: signs invites, package manifests, replies and
// mailbox requests. A value; copies share the one key object, which is
// only read, so a key may sign on several threads at once.
class SigningKey {
public:
    // From the 32 raw bytes of the private key; absent for any other length.
    static std::optional<SigningKey> fromRaw(QByteArrayView raw);
    // A new random key; absent when the random generator fails.
    static std::optional<SigningKey> generate();

    // The 32 raw bytes of the private key.
    QByteArray raw() const;
    // The 32 raw bytes of the public key.
    const QByteArray& publicKey() const { return m_public; }

    // The 64-byte signature of the message.
    std::optional<QByteArray> sign(QByteArrayView message) const;

private:
    SigningKey(std::shared_ptr<evp_pkey_st> key, QByteArray publicKey);

    std::shared_ptr<evp_pkey_st> m_key;
    QByteArray m_public;
};

} // namespace tolvan
