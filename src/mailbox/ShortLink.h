#pragma once

#include "exchange/Invite.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringView>

#include <optional>

// The compact form of an invite link: "<web>/i/<id>#<key>". The mailbox
// service keeps the invite sealed under the key with the id; the key, after
// "#", never reaches the service. No operation here logs: every failure is
// an absent result, and callers show their own message (and on the maker's
// side fall back to the long link).
namespace tolvan::ShortLink {

struct Parts {
    QString id;     // 8 base64url characters
    QByteArray key; // the AES-128 key: 16 bytes
};

// The id and key of a short link in `text` (white space around it
// trimmed): "/i/", 8 id characters, "#", 22 key characters decoding to 16
// bytes, and the end of the text. What comes before "/i/" is not checked.
std::optional<Parts> parts(QStringView text);

// The invite a short link stands for, fetched, opened and checked as a long
// link would be; absent for text that is no short link, a missing or
// damaged blob, a wrong key, or an invite that fails its checks.
QFuture<std::optional<Invite>> resolve(const QString& text);

// A new short link for a signed invite, its blob posted for the invite's
// token; absent when sealing or posting fails, or when the service's id
// would not make a link that parts() reads back.
QFuture<std::optional<QString>> make(const Invite& invite);

} // namespace tolvan::ShortLink
