#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The form in which the stores keep invite tokens on disk: "sealed:v1:"
// followed by the unpadded base64url of nonce (12 bytes) ‖ ciphertext ‖ tag
// (16 bytes), AES-256-GCM under the at-rest key in the keyring (service
// "app.tolvan.mac.atrest", account "key"), no associated data. A 43-character
// token becomes 105 characters. Memory always holds the plain token.
namespace tolvan::AtRest {

inline const QString prefix = QStringLiteral("sealed:v1:");

// The at-rest key, found or made on first use (DeviceKeys); absent when the
// keyring refuses, which is logged at every attempt.
std::optional<QByteArray> key();

// The text to write to disk: sealed with a fresh nonce each time, so two
// seals of one token differ. An empty token and one already sealed come back
// unchanged; without a key, or when sealing fails, so does every token, and
// it is then written plain.
QString seal(const QString& token);

// The plain token of a text read from disk. A text without the prefix was
// stored plain and comes back as it is; a sealed one is absent on any
// defect: no key, damaged base64url, a short box, a failed tag, bytes that
// are not UTF-8.
std::optional<QString> open(const QString& stored);

} // namespace tolvan::AtRest
