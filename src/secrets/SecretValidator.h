#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Decides whether a candidate that stands where a secret would stand is worth
// hiding: placeholders, references, type names, identifiers, hashes, UUIDs,
// paths and Base64 prose are not. Lengths count user-perceived characters;
// letters, numbers and case follow the Unicode properties of code points.
namespace tolvan::SecretValidator {

// At least one number and one letter, and Shannon entropy of at least
// `minEntropy` bits per character.
bool looksRandom(QStringView s, double minEntropy);

// The value of an assignment to `name` (the name as matched, quotes and all).
bool acceptsValue(QStringView value, std::optional<QStringView> name, bool quoted);

bool acceptsHeaderValue(QStringView s);
bool acceptsFlagValue(QStringView s);

// The password of a connection string: neither a placeholder or reference,
// nor one of the default words ("postgres", "changeme" …), nor a template
// starting with "{".
bool acceptsUriPassword(QStringView s);

// A placeholder ("your_key", "xxxx") or a reference to the real value
// ("${TOKEN}", "$API_KEY", "config.auth.token", a call or a path).
bool isPlaceholderOrReference(QStringView s, bool quoted);

// A stand-in shown where a key would stand: a documentation example as
// recognition may read it ("…EXAMPLE", a vendor's sample key, the sample
// web token or a wrapped part of it), a run of x's, "replace me",
// "changeme", "<your-…>", a masked value ("••••", "****", bullets read as
// letters), a user and a password both named ("username:password"), a
// stand-in in Base64, a value encrypted for the repository. A weak
// password ("hunter2", "Qwerty2024!") is no stand-in: it may be the real
// one.
bool isStandIn(QStringView s);

// Counting ("1234567890abcdef") or a short unit typed over and over
// ("a1b2c3a1b2c3a1b2c3"): filler in a key's place, which a vendor never
// issues; in a password's place it may be the password.
bool isTypedFiller(QStringView s);

// The test for a random-looking token that no rule names; `before` is the
// text of the line before it, where a context word lowers the bar.
bool looksLikeRandomToken(QStringView candidate, QStringView before);

// Integrity hashes, checksums, data URLs, SVG paths and lock-file lines:
// their long random strings are not secrets.
bool isHashOrBlobLine(QStringView line);

// Bits per character over the distinct characters of s; 0 for "".
double entropy(QStringView s);

} // namespace tolvan::SecretValidator
