#pragma once

#include "server/auth/Signature.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
    // Room for a body in memory of the size it announced, taken at once.
    void reserve(std::size_t size) { m_bytes.reserve(size); }
    // Ends the body: its hash is known from then on.
    void finish() { m_sha256 = m_hash.finish(); }

    std::uint64_t size() const { return m_size; }
    const std::string& sha256() const { return m_sha256; }
    // The bytes of a body held in memory.
    const std::string& bytes() const { return m_bytes; }

private:
    friend class FileBlobs;
    int m_fd = -1;
    std::string m_path;
    std::string m_bytes;
    std::uint64_t m_size = 0;
    Sha256 m_hash;
    std::string m_sha256;
};

// Where package bytes are kept, whichever store keeps them. Bodies arrive
// into an Incoming of this machine (memory or a temporary file) and are
// kept under their id once whole; FileBlobs keeps them as files under the
// data folder, which several instances of the service may share. An object
// store would be another.
class Blobs {
public:
    virtual ~Blobs() = default;

    // A body that goes to a temporary file.
    virtual std::unique_ptr<Incoming> incomingFile(std::error_code& error) const = 0;
    // A body kept in memory.
    static std::unique_ptr<Incoming> incomingMemory();

    // Makes `incoming` (to a file) the package `id`, durably; nothing is
    // left behind on failure.
    virtual std::error_code keep(Incoming& incoming, const std::string& id) const = 0;
    // A file of this machine holding the package `id`, to send from.
    virtual std::string path(const std::string& id) const = 0;
    // Removes the package; one already gone is no failure.
    virtual std::error_code remove(const std::string& id) const = 0;
    // The ids of every package kept, with the time each was kept (seconds
    // since the epoch): what a crash may have left without a record.
    virtual std::vector<std::pair<std::string, std::int64_t>> kept() const = 0;
    // The bytes the store can still take; none when it cannot tell.
    virtual std::optional<std::uint64_t> freeBytes() const = 0;
};

// Package bytes as files under one data folder: "tmp/" for bodies as they
// arrive, "packages/" for what is kept. A file reaches its final name only
// once its bytes and then its folder are on the disk.
class FileBlobs final : public Blobs {
public:
    // Makes the folders below `dataFolder` as needed and empties "tmp/" of
    // what a run before left there; `shared` by other instances, of what
    // is older than an hour.
    static std::unique_ptr<FileBlobs> open(const std::string& dataFolder, std::string* error, bool shared = false);

    std::unique_ptr<Incoming> incomingFile(std::error_code& error) const override;
    std::error_code keep(Incoming& incoming, const std::string& id) const override;
    std::string path(const std::string& id) const override;
    std::error_code remove(const std::string& id) const override;
    std::vector<std::pair<std::string, std::int64_t>> kept() const override;
    std::optional<std::uint64_t> freeBytes() const override;

private:
    std::string m_folder;
    std::string m_tmp;
    std::string m_packages;
};

// Flushes a folder's entries to the disk.
std::error_code syncFolder(const std::string& folder);

} // namespace tolvan::server
