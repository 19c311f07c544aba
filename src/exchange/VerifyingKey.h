#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace tolvan {

// An Ed25519 public key: checks the signatures of others. A value; copies
// share the one key object.
class VerifyingKey {
public:
    // From the 32 raw bytes of the public key; absent for any other length.
    static std::optional<VerifyingKey> fromRaw(QByteArrayView raw);

    const QByteArray& raw() const { return m_raw; }

    // True only for a valid 64-byte signature of exactly these bytes.
    bool verify(QByteArrayView message, QByteArrayView signature) const;

private:
    VerifyingKey(std::shared_ptr<evp_pkey_st> key, QByteArray raw);

    std::shared_ptr<evp_pkey_st> m_key;
    QByteArray m_raw;
};

} // namespace tolvan
