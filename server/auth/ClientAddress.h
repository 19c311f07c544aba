#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the per-address limits count a client under, and the only form in
// which a client's address reaches the records.
namespace tolvan::server {

// The part of `address` that names one client: an IPv4 address whole (also
// when written as IPv4-mapped IPv6), an IPv6 address by its /64, which is the
// least one subscriber's network is given, so that the many addresses inside
// it count as one. Text that is no address is kept as it is.
std::string addressKey(std::string_view address);

// A keyed digest of the client `address` (its addressKey()) under the
// installation's secret `salt`: 22 base64url characters. Without the salt
// nobody can run the few billion IPv4 addresses through it to find which
// one a digest names.
std::string addressDigest(std::string_view salt, std::string_view address);

// The /48 an IPv6 `address` lies in ("2001:db8:1::/48"), what many
// providers give one customer: one client can take that many /64s. None
// for an IPv4 address (also one written as IPv4-mapped IPv6) and for text
// that is no address.
std::optional<std::string> networkKey(std::string_view address);

// A keyed digest of the /48 of `address` under a key of its own made from
// `salt`, so that it never equals the digest of an address; empty where
// networkKey() has none.
std::string networkDigest(std::string_view salt, std::string_view address);

// The installation's secret salt for addressDigest(): 32 random bytes in the
// file "address-salt" of the data folder (mode 0600), made once by the first
// start and read by every later one, and by every instance that shares the
// folder. None, and the reason in `error`, when it cannot be read or made.
// `lasting` says whether the salt is in the file, or one of this run alone
// (the disk had no room to make the file); `made` whether it was made by
// this call (none was there). The file is reached through `folder`, the
// data folder held open; `dataFolder` is its path for the messages.
std::optional<std::string> loadAddressSalt(int folder, const std::string& dataFolder, std::string* error,
                                           bool* lasting = nullptr, bool* made = nullptr);

// What tells one salt from another without giving it away (the SHA-256 of
// the salt and a label, base64url): records kept under one salt hold it, so
// that an instance with another salt can see that it would count every
// address apart.
std::string saltDigest(std::string_view salt);

} // namespace tolvan::server
