#pragma once

#include "exchange/PackageFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace tolvan {

struct Identity;
struct JsonNode;

// The maker's word to a reviewer about one edit: the state its card is in
// now, signed by the maker and sealed so that only the reviewer who sent the
// edit can read it. It travels through the maker's mailbox inbox as
//   "TOLVANRPL1", the encapsulated key's length (2 bytes, big-endian),
//   the encapsulated key, the HPKE ciphertext of the signed reply's
//   canonical JSON
// sealed with the package suite under the info "tolvan-reply-v1", without
// associated data.
//
// JSON keys are the field names; `note` and `sig` are left out when absent.
struct Reply {
    qint64 v = 1;                   // format version; only 1 is read
    QString package;                // the package id of the edit
    QString state;                  // the raw value of the edit's state
    std::optional<QString> note;    // the agent's note, with "declined" and "done" only
    qint64 at = 0;                  // when it was sent, in whole Unix seconds
    std::optional<QString> sig;     // Ed25519 over the canonical JSON without "sig", 86 characters

    bool operator==(const Reply&) const = default;

    // The largest sealed reply, on the sending and the opening side alike.
    static constexpr qsizetype maxSealedBytes = 8192;
    static QByteArrayView magic();
    static QByteArrayView info();

    QJsonObject toJson() const;
    // "v", "package", "state" and "at" required with their types (integral
    // numbers for "v" and "at"); "note" and "sig" absent, null or text;
    // other keys ignored. Absent for anything else.
    static std::optional<Reply> fromJson(const JsonNode& json);

    // The bytes a signature covers: the canonical JSON without "sig".
    std::optional<QByteArray> signedBytes() const;

    // This reply signed by `identity` (any `sig` it has is replaced) and
    // sealed to the reviewer's raw 32-byte X25519 reply key. Fails with
    // `damaged` for a key that cannot be sealed to (another length, a point
    // of small order), `encoding`, `signing` or `sealing` when that step
    // fails, and `tooBig` with a count of 0 when the result would be longer
    // than maxSealedBytes.
    std::expected<QByteArray, FeedbackPackage::Failure> sealed(QByteArrayView to, const Identity& identity) const;

    // The reply in `data`, opened with the identity's key agreement key and
    // verified against the maker's public signing key (base64url), with its
    // `sig`; absent on the first check that fails, in this order: the size
    // (more than 12 bytes, at most maxSealedBytes), the magic, at least one
    // byte of ciphertext after the encapsulated key, the HPKE opening, the
    // JSON, `v` = 1, a base64url `sig`, a maker key that is a usable Ed25519
    // key (never one of small order, under which a signature can be made
    // without any secret), the signature over the re-encoded reply. Neither
    // `package` nor `state` is judged here. Nothing is logged.
    static std::optional<Reply> open(QByteArrayView data, const QString& makerKey, const Identity& identity);
};

} // namespace tolvan
