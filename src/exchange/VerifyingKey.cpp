#include "exchange/VerifyingKey.h"

#include "foundation/Ed25519.h"

namespace tolvan {

VerifyingKey::VerifyingKey(QByteArray raw)
    : m_raw(std::move(raw))
{
}

std::optional<VerifyingKey> VerifyingKey::fromRaw(QByteArrayView raw)
{
    if (raw.size() != 32 || Ed25519::isWeakKey(raw))
        return std::nullopt;
    return VerifyingKey(raw.toByteArray());
}

bool VerifyingKey::verify(QByteArrayView message, QByteArrayView signature) const
{
    return Ed25519::verify(m_raw, message, signature);
}

} // namespace tolvan
