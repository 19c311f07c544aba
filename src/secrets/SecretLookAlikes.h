#pragma once

#include <QStringList>
#include <QStringView>

// The validator's tests for public values that look as random as a key.
namespace tolvan::SecretValidator {

// A content id or a peer id of a distributed file system, a
// file-encryption tool's public recipient, a publishable key, an SSH public
// key body or a certificate's or public key's PEM text in Base64, or a
// token after an SSH key type, a Go module hash's "h1:" or the name of a
// public key on its line (`before`).
bool isPublicLookAlike(QStringView candidate, QStringView before);

// Prefixes (lower-cased, folded) of identifiers that are public although
// they look like keys: a payment vendor's customer ids and publishable keys …
const QStringList& publicIdPrefixes();

// The string holds a value that vendors print in their documentation (a
// sample key or the sample web token's telling parts), as recognition may
// read it.
bool isDocumentedExample(QStringView s);

// The share of hexadecimal digits among the characters.
double hexShare(QStringView s);

// The line so far ends with a word that names a hash ("commit", "tree" …).
bool endsWithHashWord(QStringView before);

} // namespace tolvan::SecretValidator
