/*
 * Byte and text helpers for signed requests: hex and unpadded base64url encoding and decoding,
 * SHA-256 through an OpenSSL EVP context, key fingerprints, the text a request's signature covers,
 * and random bytes, Ed25519 public keys and UUIDs. Digests and random values are raw bytes until
 * encoded.
 */
#include "server/auth/Signature.h"

#include "foundation/Ed25519.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace tolvan::server {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of `alphabet`; -1 for anything else, including the padding character '=', so padded
// text is refused.
int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

} // namespace

std::string sha256(std::string_view bytes)
{
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.finish();
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string base64url(std::string_view bytes)
{
    std::string text;
    // No padding is written: 3 bytes give 4 characters, and a leftover 1 or 2 bytes gives 2 or 3.
    // So 16 bytes give 22 characters and 10 bytes give 14.
    text.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (unsigned(uint8_t(bytes[i])) << 16) | (unsigned(uint8_t(bytes[i + 1])) << 8)
                           | unsigned(uint8_t(bytes[i + 2]));
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += alphabet[v & 63];
    }
    if (bytes.size() - i == 1) {
        const unsigned v = unsigned(uint8_t(bytes[i])) << 16;
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
    } else if (bytes.size() - i == 2) {
        const unsigned v = (unsigned(uint8_t(bytes[i])) << 16) | (unsigned(uint8_t(bytes[i + 1])) << 8);
        text += alphabet[(v >> 18) & 63];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
    }
    return text;
}

std::optional<std::string> fromBase64url(std::string_view text)
{
    // A single character left over carries only 6 bits, not enough for a byte, so that length is
    // never valid.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int value = valueOf(c);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | unsigned(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((buffer >> bits) & 0xff);
        }
    }
    // The bits left over must be zero, or two texts would name the same bytes.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

std::string fingerprint(std::string_view publicKey)
{
    // Ten bytes of the key's SHA-256 give a 14-character fingerprint.
    return base64url(sha256(publicKey).substr(0, 10));
}

std::string signingText(std::string_view method, std::string_view pathAndQuery, std::string_view time,
                        std::string_view bodySha256)
{
    // Five lines joined by '\n' with no newline at the end: the label, the method, the path and
    // query, the time text, and the body's SHA-256 as 64 lowercase hex digits. `bodySha256` must
    // be the raw 32-byte digest.
    std::string text = "tolvan-inbox-v1\n";
    text += method;
    text += '\n';
    text += pathAndQuery;
    text += '\n';
    text += time;
    text += '\n';
    text += toHex(bodySha256);
    return text;
}

bool verifyEd25519(std::string_view key, std::string_view message, std::string_view signature)
{
    return Ed25519::verify(key, message, signature);
}

// Each Sha256 owns one EVP context, freed by the destructor. add() feeds it and finish() returns
// the 32 raw bytes.
Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void Sha256::add(const void* data, std::size_t size)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, size);
}

std::string Sha256::finish()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    // RAND_bytes takes an int, so `count` is converted before the call.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1)
        throw std::runtime_error("the random generator failed");
    return bytes;
}

std::string randomPublicKey()
{
    // A whole key pair is generated, but only its 32-byte public half is kept; the pair is freed
    // before returning.
    EVP_PKEY* pair = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    std::string key(32, '\0');
    std::size_t length = key.size();
    const bool got = pair
                     && EVP_PKEY_get_raw_public_key(pair, reinterpret_cast<unsigned char*>(key.data()), &length) == 1
                     && length == key.size();
    EVP_PKEY_free(pair);
    if (!got)
        throw std::runtime_error("no Ed25519 key could be made");
    return key;
}

std::string randomUuid()
{
    std::string bytes = randomBytes(16);
    // Sets the version nibble to 4 and the top two bits of byte 8 to 10, as a random UUID has
    // them. The bytes are then printed as 8-4-4-4-12 hex groups.
    bytes[6] = char((uint8_t(bytes[6]) & 0x0f) | 0x40);
    bytes[8] = char((uint8_t(bytes[8]) & 0x3f) | 0x80);
    const std::string hex = toHex(bytes);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-'
           + hex.substr(20);
}

} // namespace tolvan::server
