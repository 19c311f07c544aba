#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The form in which the stores keep invite tokens on disk: "sealed:v1:"
// followed by the unpadded base64url of nonce (12 bytes) ‖ ciphertext ‖ tag
// (16 bytes), AES-256-GCM under the at-rest key in the keyring (service
// "app.tolvan.linux.atrest", account "key"), no associated data. A 43-character
// token becomes 105 characters. Memory always holds the plain token.
namespace tolvan::AtRest {

inline const QString prefix = QStringLiteral("sealed:v1:");

// The at-rest key, found or made on first use (DeviceKeys); absent when the
// keyring refuses, which is logged at every attempt.
std::optional<QByteArray> key();

// The text to write to disk: sealed with a fresh nonce each time, so two
// seals of one token differ. An empty token and one already sealed come back
// unchanged; so does every token when the keyring answered that it holds no
// usable key and takes no new one, or when sealing fails: it is then written
// plain.
//
// None when nothing may be written now: the keyring could not say whether it
// holds the key (locked, a read refused, no answer in time, a write of the
// key still on its way). A key may well exist then, with tokens sealed under
// it already on disk, and a bearer token written plain beside them would be
// in the clear only because the keyring was busy for a moment. The caller
// leaves its file as it was and writes again at its next save.
std::optional<QString> sealForDisk(const QString& token);

// The plain token of a text read from disk. A text without the prefix was
// stored plain and comes back as it is; a sealed one is absent on any
// defect: no key, damaged base64url, a short box, a failed tag, bytes that
// are not UTF-8.
std::optional<QString> open(const QString& stored);

// Called, on the thread of the open(), for a sealed token that the at-rest key
// at hand does not open: sealed under another key (a keyring this process
// does not use) or damaged. None: nothing is called. Set once at start.
void setOnForeignToken(std::function<void()> handler);

} // namespace tolvan::AtRest
