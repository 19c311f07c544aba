#pragma once

#include "exchange/AgreementKey.h"
#include "exchange/SigningKey.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tolvan {

// This computer's lasting identity in review mode: the signing key that signs
// invites, package manifests, replies and mailbox requests, and the key
// agreement key that packages and replies are sealed to. Made on first use
// and kept in the keyring (service "app.tolvan.linux.identity", accounts
// "sign" and "seal", 32 raw bytes each); it never leaves the computer.
struct Identity {
    SigningKey sign;
    AgreementKey seal;

    // The identity, read from the keyring or made and added there; absent
    // when the keyring refuses, and then asked again at the next call. Once
    // found it is kept for the life of the process (DeviceKeys).
    static std::optional<Identity> current();

    // What people compare to recognise a key: the first 10 bytes of the
    // SHA-256 of the bytes, as 20 upper-case hex digits in five groups of
    // four joined by spaces: "3F2A 9C01 …" (24 characters).
    static QString fingerprint(QByteArrayView bytes);
};

} // namespace tolvan
