#pragma once

#include <string_view>

// The one check of an Ed25519 signature: the app's verifying keys, the
// mailbox service and its test double all ask it, so a key every signature
// verifies under is refused the same way everywhere.
namespace tolvan::Ed25519 {

// Whether the 32 bytes `raw` encode one of the eight points of small order
// (in any of the fourteen ways to write them: either sign bit, and y = 0 or
// 1 also as p or p + 1). Such a "key" has no secret behind it, and
// signatures under it are made without one: under the identity, R the
// identity and S = 0 verify for every message, so anyone could sign in its
// name.
bool isWeakKey(std::string_view raw);

// True only when `signature` (64 bytes) is the signature of exactly
// `message` by the raw 32-byte public key `key`, and that key is not weak.
// Plain bytes, no Qt: the service's network code, which cannot have Qt's
// keyword macros, shares translation units with its callers.
bool verify(std::string_view key, std::string_view message, std::string_view signature);

} // namespace tolvan::Ed25519
