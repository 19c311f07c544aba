#pragma once

// Shapes of names and of harmless strings that stand where a secret would:
// constants' and counters' names, identifiers, UUIDs, pod names, paths,
// sequences, Base64 prose. Internal to the secret step.

#include "foundation/Graphemes.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tolvan::SecretValidator::shapes {

// A name of capitals ("API_KEY"), quotes aside.
bool isScreaming(std::optional<QStringView> name);
// A lower-cased name that counts, limits or describes tokens or keys
// rather than holding one ("max_tokens", "key_id", "signingkey").
bool nameDenied(const QString& nameLower);
// A lower-cased name of a key that is public by design: a public key, a
// publishable key, a site key, a certificate ("PublicKey", "VAPID_PUBLIC_KEY",
// "pubkey", "certificate-authority-data").
bool namesPublicKey(const QString& nameLower);
// No number, and only letters and "_", ".", "-", "|", "[", "]", "?".
bool looksLikeIdentifier(const Graphemes& g);
bool isUUID(QStringView s);
bool isPodName(QStringView s);
bool isSequence(QStringView s);
bool looksLikePath(QStringView s);
bool looksLikeIdentifierWithNumbers(const Graphemes& g, QStringView s);
bool decodesToWords(QStringView s);
bool isWordyIdentifier(QStringView s);
double wordCoverage(const Graphemes& g);
// A lower-cased word that names a value rather than being one: a
// placeholder word ("username", "passwd", "secret") or a reference word
// ("password", "test", "changeme").
bool isPlaceholderWord(QStringView lower);

} // namespace tolvan::SecretValidator::shapes
