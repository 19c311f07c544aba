#pragma once

#include "session/ImageBudget.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace tolvan {

class SigningKey;

// What a maker hands a reviewer so that the reviewer's computer can send it
// edits: the maker's name and label, the inbox on the mailbox service, the
// bearer token for posting there, the maker's two public keys, the agent and
// image preset the maker wants, and the maker's signature over all of it.
// It travels as the long link "<web>/i#<base64url of the canonical JSON>" or
// behind a short link.
//
// JSON keys are the field names; absent optional fields are left out.
struct Invite {
    qint64 v = 1;           // format version; only 1 is read
    QString name;           // the maker's display name
    QString label;          // the project label the maker chose
    QString inbox;          // 16 bytes, 22 base64url characters
    QString token;          // 32 bytes, 43 base64url characters
    QString sealKey;        // X25519 public key, 32 bytes
    QString signKey;        // Ed25519 public key, 32 bytes
    std::optional<QString> agent;  // raw value of an Agent
    std::optional<QString> preset; // id of an image preset
    std::optional<QString> sig;    // Ed25519 over the canonical JSON without "sig", 86 characters

    bool operator==(const Invite&) const = default;

    // The most user-perceived characters a text field may hold.
    static constexpr qsizetype maxNameLength = 80;  // name and label
    static constexpr qsizetype maxChoiceLength = 40; // agent and preset

    QJsonObject toJson() const;
    // Every required key with its type (an integral number for "v", text for
    // the rest); optional keys absent, null or text. Unknown keys are
    // ignored. Absent for anything else.
    static std::optional<Invite> fromJson(const QJsonValue& json);

    // A long link or a bare payload, checked: trimmed, the part after the
    // first "#" (empty parts left out), at most 4095 characters, base64url,
    // a JSON invite of version 1 whose fields are sane and whose signature
    // verifies. Absent on the first thing that fails; nothing is logged.
    static std::optional<Invite> parse(QStringView text);

    // The inbox decodes to 16 bytes in 22 characters, the token and both
    // keys to 32 bytes; name and label hold at most 80 characters, agent and
    // preset at most 40; no text holds a control (Cc) or format (Cf)
    // character, such as a direction override or a zero-width space.
    bool fieldsSane() const;
    // `sig` is a valid signature by `signKey` of the canonical JSON of this
    // invite without "sig".
    bool verifies() const;

    // The bytes a signature covers: the canonical JSON without "sig".
    std::optional<QByteArray> signedBytes() const;
    // This invite with `sig` made by the key (which should be the one whose
    // public half is `signKey`); absent when encoding or signing fails.
    std::optional<Invite> signedBy(const SigningKey& key) const;

    // The first 8 bytes of the SHA-256 of the decoded token in lower-case
    // hex (16 digits); empty when the token is not base64url. The recipient
    // store keys its entries by it.
    QString id() const;
    // The maker's agent (claudeCode when absent or unknown) with its
    // built-in preset ("claude-economy" when absent or unknown).
    ImageBudget budget() const;

    // A Unicode scalar of the general category Cc or Cf.
    static bool isForbidden(char32_t character);
    static bool hasForbidden(QStringView text);
    // The text with every such character left out.
    static QString withoutForbidden(QStringView text);
    // The first `count` user-perceived characters of the text.
    static QString firstCharacters(const QString& text, qsizetype count);
};

} // namespace tolvan
