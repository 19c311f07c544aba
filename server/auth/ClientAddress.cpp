/*
 * Reduces a client address to the key the per-address limits count it under, and to salted digests
 * of that key, so that raw addresses never reach the records. addressKey() normalises IPv4,
 * IPv4-mapped IPv6 and IPv6 (cut to its /64) through inet_pton/inet_ntop. addressDigest() HMACs
 * that key under the salt, and networkDigest() does the same for the /48 under a key derived from
 * the salt. loadAddressSalt() reads the salt file, or makes it by writing a uniquely named file
 * and hard-linking it into place, then reads back whichever file won.
 */
#include "server/auth/ClientAddress.h"

#include "server/Log.h"
#include "server/auth/Signature.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::server {
namespace {

constexpr std::size_t saltBytes = 32;
constexpr const char* saltName = "address-salt";

std::string systemError(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}

// The salt file's bytes; none when it is missing, `error` set when it is
// there but cannot be read or is not a salt.
std::optional<std::string> readSaltFile(int folder, const std::string& path, std::string* error)
{
    // O_NOFOLLOW keeps a symbolic link under that name from being opened. A missing file (ENOENT)
    // returns none with `error` untouched, which the caller takes as "make one".
    const int fd = ::openat(folder, saltName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT && error)
            *error = systemError(path);
        return std::nullopt;
    }
    // One byte more than a salt is read, so an overlong file is noticed: `got` reaches 33 and the
    // file is refused. A short file or a read error leaves `got` below 32 and is refused too.
    std::string salt(saltBytes + 1, '\0');
    std::size_t got = 0;
    while (got < salt.size()) {
        const ssize_t n = ::read(fd, salt.data() + got, salt.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got != saltBytes) {
        if (error)
            *error = path + ": not a salt of " + std::to_string(saltBytes) + " bytes (remove it to make a new one)";
        return std::nullopt;
    }
    salt.resize(saltBytes);
    return salt;
}

// HMAC-SHA256 of `text` under `key`: 32 raw bytes.
std::string hmac(std::string_view key, std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), digest, &length))
        throw std::runtime_error("HMAC-SHA256 is not available");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

} // namespace

std::string addressKey(std::string_view address)
{
    // An IPv6 zone ("%eth0") names the interface, not the client.
    const std::string text(address.substr(0, address.find('%')));
    in_addr v4{};
    char written[INET6_ADDRSTRLEN] = {};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return ::inet_ntop(AF_INET, &v4, written, sizeof written) ? std::string(written) : text;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return std::string(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return ::inet_ntop(AF_INET, &v4, written, sizeof written) ? std::string(written) : text;
    }
    // The low 8 bytes, the interface part, are zeroed, leaving the /64 prefix.
    std::memset(v6.s6_addr + 8, 0, 8);
    return ::inet_ntop(AF_INET6, &v6, written, sizeof written) ? std::string(written) + "/64" : text;
}

std::string addressDigest(std::string_view salt, std::string_view address)
{
    // The first 16 bytes of the 32-byte HMAC encode to 22 characters.
    return base64url(hmac(salt, addressKey(address)).substr(0, 16));
}

std::optional<std::string> networkKey(std::string_view address)
{
    const std::string text(address.substr(0, address.find('%')));
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1 || IN6_IS_ADDR_V4MAPPED(&v6))
        return std::nullopt;
    // Only the first 6 bytes, 48 bits, are kept. "2001:db8:1:2::5" becomes "2001:db8:1::/48".
    std::memset(v6.s6_addr + 6, 0, 10);
    char written[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET6, &v6, written, sizeof written))
        return std::nullopt;
    return std::string(written) + "/48";
}

std::string networkDigest(std::string_view salt, std::string_view address)
{
    const std::optional<std::string> network = networkKey(address);
    if (!network)
        return {};
    // Keying with an HMAC of the salt, rather than the salt itself, keeps a /48 digest from
    // matching the digest of an address whose key happens to be the same text.
    return base64url(hmac(hmac(salt, "client networks"), *network).substr(0, 16));
}

std::string saltDigest(std::string_view salt)
{
    return base64url(sha256("tolvan-mailbox address salt\n" + std::string(salt)));
}

std::optional<std::string> loadAddressSalt(int folder, const std::string& dataFolder, std::string* error,
                                           bool* lasting, bool* made)
{
    const std::string path = dataFolder + "/" + saltName;
    if (lasting)
        *lasting = true;
    if (made)
        *made = false;
    if (std::optional<std::string> salt = readSaltFile(folder, path, error))
        return salt;
    // A file that is there but unreadable or the wrong size is reported, not replaced. Replacing
    // it would change every digest already recorded.
    if (error && !error->empty())
        return std::nullopt;
    // Made whole under a name of its own, then linked to its place: another
    // instance starting at the same time either finds no salt and links its
    // own, or finds the one that won and uses that.
    const std::string making = std::string(saltName) + "." + base64url(randomBytes(9));
    const std::string salt = randomBytes(saltBytes);
    const int fd = ::openat(folder, making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool linked = false;
    if (fd >= 0) {
        const bool written = ::write(fd, salt.data(), salt.size()) == ssize_t(salt.size()) && ::fsync(fd) == 0;
        const int writeError = errno;
        ::close(fd);
        // linkat never replaces an existing name. EEXIST means another instance linked its salt
        // first; this one then counts as linked and reads that salt below.
        const bool ours = written && ::linkat(folder, making.c_str(), folder, saltName, 0) == 0;
        linked = ours || (written && errno == EEXIST);
        if (made)
            *made = ours;
        if (!written)
            errno = writeError;
        // errno is saved around unlinkat so that the check below sees the error from the write,
        // fsync or link, not from the cleanup.
        const int why = errno;
        ::unlinkat(folder, making.c_str(), 0);
        errno = why;
    }
    if (!linked) {
        // A first start on a full disk still serves: the counts per address
        // hold for this run, and the next start makes the salt that stays.
        if (errno == ENOSPC || errno == EDQUOT) {
            // The in-memory salt is returned with `lasting` false and `made` true.
            logLine(path + ": not made (" + std::strerror(errno) + "): client addresses are digested under a "
                    "salt of this run alone, so their daily counts start again with the next start");
            if (lasting)
                *lasting = false;
            if (made)
                *made = true;
            return salt;
        }
        if (error)
            *error = systemError(path);
        return std::nullopt;
    }
    ::fsync(folder);
    return readSaltFile(folder, path, error);
}

} // namespace tolvan::server
