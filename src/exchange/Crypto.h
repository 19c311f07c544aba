#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The small crypto helpers the review exchange shares.
namespace tolvan::Crypto {

// The 32-byte SHA-256 digest.
QByteArray sha256(QByteArrayView bytes);

// `count` bytes from the system's secure generator; absent when it fails.
std::optional<QByteArray> randomBytes(int count);

} // namespace tolvan::Crypto
