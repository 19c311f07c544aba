#pragma once

#include "server/auth/Signature.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Package bytes as files under one data folder: "tmp/" for bodies as they
// arrive, "packages/" for what is kept. A file reaches its final name only
// once its bytes and then its folder are on the disk.
namespace tolvan::server {

class Blobs;

// A body as it arrives: in memory when small, else in a private temporary
// file; hashed either way. Removes its file when dropped unless kept.
class Incoming {
public:
    Incoming() = default;
    ~Incoming();
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;

    bool toFile() const { return m_fd >= 0; }
    // False when the file refused the bytes (disk full, say).
    bool write(const char* data, std::size_t size);
    // Ends the body: its hash is known from then on.
    void finish() { m_sha256 = m_hash.finish(); }

    std::uint64_t size() const { return m_size; }
    const std::string& sha256() const { return m_sha256; }
    // The bytes of a body held in memory.
    const std::string& bytes() const { return m_bytes; }

private:
    friend class Blobs;
    int m_fd = -1;
    std::string m_path;
    std::string m_bytes;
    std::uint64_t m_size = 0;
    Sha256 m_hash;
    std::string m_sha256;
};

class Blobs {
public:
    // Makes the folders below `dataFolder` as needed and empties "tmp/" of
    // what a run before left there; `shared` by other instances, of what
    // is older than an hour.
    static std::optional<Blobs> open(const std::string& dataFolder, std::string* error, bool shared = false);

    // A body that goes to a temporary file.
    std::unique_ptr<Incoming> incomingFile(std::error_code& error) const;
    // A body kept in memory.
    static std::unique_ptr<Incoming> incomingMemory();

    // Makes `incoming` (to a file) the package `id`: its bytes to the disk,
    // the new name, the folder to the disk. Nothing is left behind on failure.
    std::error_code keep(Incoming& incoming, const std::string& id) const;
    // The path the package `id` is kept at.
    std::string path(const std::string& id) const;
    // Removes the package's file and syncs the folder; a file already gone
    // is no failure.
    std::error_code remove(const std::string& id) const;

    const std::string& folder() const { return m_folder; }
    const std::string& packagesFolder() const { return m_packages; }

private:
    std::string m_folder;
    std::string m_tmp;
    std::string m_packages;
};

// Flushes a folder's entries to the disk.
std::error_code syncFolder(const std::string& folder);

} // namespace tolvan::server
