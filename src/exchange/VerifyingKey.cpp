#include "exchange/VerifyingKey.h"

#include "foundation/Ed25519.h"

namespace tolvan {
namespace {

std::string_view bytesOf(QByteArrayView view)
{
    return {view.data(), std::size_t(view.size())};
}

} // namespace

VerifyingKey::VerifyingKey(QByteArray raw)
    : m_raw(std::move(raw))
{
}

std::optional<VerifyingKey> VerifyingKey::fromRaw(QByteArrayView raw)
{
    if (raw.size() != 32 || Ed25519::isWeakKey(bytesOf(raw)))
        return std::nullopt;
    return VerifyingKey(raw.toByteArray());
}

bool VerifyingKey::verify(QByteArrayView message, QByteArrayView signature) const
{
    return Ed25519::verify(bytesOf(m_raw), bytesOf(message), bytesOf(signature));
}

} // namespace tolvan
