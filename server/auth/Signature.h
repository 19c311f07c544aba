#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The wire's cryptography: SHA-256, unpadded base64url and the Ed25519
// signature over the request text the client rebuilds.
namespace tolvan::server {

// 32 raw bytes.
std::string sha256(std::string_view bytes);
std::string toHex(std::string_view bytes);

// Unpadded base64url (RFC 4648 section 5).
std::string base64url(std::string_view bytes);
// The bytes of `text` only when it is unpadded base64url written the one way
// base64url() writes it: no padding, no standard-alphabet characters, no
// stray bits in the last character.
std::optional<std::string> fromBase64url(std::string_view text);

// What a token binding names: the first 10 bytes of the SHA-256 of the raw
// public key, unpadded base64url (14 characters).
std::string fingerprint(std::string_view publicKey);

// "tolvan-inbox-v1", the method, the path with "?" and the query when there
// is one, the time in decimal and the lower-case hex SHA-256 of the body,
// joined by line feeds.
std::string signingText(std::string_view method, std::string_view pathAndQuery, std::string_view time,
                        std::string_view bodySha256);

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` by the
// raw 32-byte public key `key`; never under a key of small order, which
// anyone could sign for.
bool verifyEd25519(std::string_view key, std::string_view message, std::string_view signature);

// Incremental SHA-256 for bodies hashed as they arrive.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const void* data, std::size_t size);
    // 32 raw bytes; the hash cannot be added to afterwards.
    std::string finish();

private:
    void* m_context;
};

// `count` random bytes from the system's generator.
std::string randomBytes(std::size_t count);
// The raw 32-byte public key of a fresh Ed25519 key pair whose secret is
// thrown away.
std::string randomPublicKey();
// A random UUID (version 4) in lower-case text.
std::string randomUuid();

} // namespace tolvan::server
