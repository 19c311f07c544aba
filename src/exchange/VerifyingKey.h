#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tolvan {

// An Ed25519 public key: checks the signatures of others. A value.
class VerifyingKey {
public:
    // From the 32 raw bytes of the public key; absent for any other length
    // and for a key of small order (Ed25519::isWeakKey), under which anyone
    // could sign.
    static std::optional<VerifyingKey> fromRaw(QByteArrayView raw);

    const QByteArray& raw() const { return m_raw; }

    // True only for a valid 64-byte signature of exactly these bytes.
    bool verify(QByteArrayView message, QByteArrayView signature) const;

private:
    explicit VerifyingKey(QByteArray raw);

    QByteArray m_raw;
};

} // namespace tolvan
