#pragma once

#include "server/auth/Signature.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tolvan::server {

class Blobs;

// Room on the disk promised to a body under way, from its admission until
// it is kept or dropped: what it announced and has not yet written (or
// allocated) counts as taken for every other upload. Given back when
// dropped.
class DiskRoom {
public:
    ~DiskRoom();
    DiskRoom(const DiskRoom&) = delete;
    DiskRoom& operator=(const DiskRoom&) = delete;

    // `bytes` of the promise are on the disk now, where the free space
    // shows them.
    void used(std::uint64_t bytes);
    std::uint64_t left() const;

    // What every promise of one store adds up to.
    struct Pool {
        mutable std::mutex lock;
        std::uint64_t promised = 0;
    };

private:
    friend class Blobs;
    DiskRoom(std::shared_ptr<Pool> pool, std::uint64_t bytes) : m_pool(std::move(pool)), m_left(bytes) {}
    std::shared_ptr<Pool> m_pool;
    std::uint64_t m_left;
};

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
    // The memory a body kept in memory takes.
    std::size_t memory() const { return m_bytes.capacity(); }
    // Ends the body: its hash is known from then on.
    void finish() { m_sha256 = m_hash.finish(); }

    std::uint64_t size() const { return m_size; }
    const std::string& sha256() const { return m_sha256; }
    // The bytes of a body held in memory.
    const std::string& bytes() const { return m_bytes; }

private:
    friend class FileBlobs;
    int m_fd = -1;
    // The file's name in the folder held open as `m_folder` (borrowed from
    // the FileBlobs that made it, which outlives it).
    int m_folder = -1;
    std::string m_name;
    std::string m_bytes;
    std::uint64_t m_size = 0;
    Sha256 m_hash;
    std::string m_sha256;
    std::shared_ptr<DiskRoom> m_room;
};

// Where package bytes are kept, whichever store keeps them. Bodies arrive
// into an Incoming of this machine (memory or a temporary file) and are
// kept under their id once whole; FileBlobs keeps them as files under the
// data folder, which several instances of the service may share. An object
// store would be another.
class Blobs {
public:
    virtual ~Blobs() = default;

    // A body that goes to a temporary file, into the room promised to it
    // where there is one (allocated at once where the file system can).
    virtual std::unique_ptr<Incoming> incomingFile(std::error_code& error,
                                                   std::shared_ptr<DiskRoom> room = nullptr) const = 0;
    // A body kept in memory.
    static std::unique_ptr<Incoming> incomingMemory();

    // Makes `incoming` (to a file) the package `id`, durably; nothing is
    // left behind on failure.
    virtual std::error_code keep(Incoming& incoming, const std::string& id) const = 0;
    // The package `id` opened to send from; -1, and errno, when it cannot
    // be.
    virtual int openPackage(const std::string& id) const = 0;
    // Removes the package; one already gone is no failure.
    virtual std::error_code remove(const std::string& id) const = 0;
    // The ids of every package kept, with the time each was kept (seconds
    // since the epoch): what a crash may have left without a record.
    virtual std::vector<std::pair<std::string, std::int64_t>> kept() const = 0;
    // The bytes the store can still take; none when it cannot tell.
    virtual std::optional<std::uint64_t> freeBytes() const = 0;

    // Promises `bytes` to a body about to arrive, unless the free space less
    // what bodies under way were promised and have not written yet would
    // then fall under `keepFree`: none then. Bodies arriving together are
    // judged together, so they cannot pass the floor between them.
    std::shared_ptr<DiskRoom> reserve(std::uint64_t bytes, std::uint64_t keepFree);
    // What bodies under way were promised and have not written yet.
    std::uint64_t promised() const;

    // Gives the room kept spare for the records up when the disk is all but
    // full, and keeps it again once the disk has `keepFree` and the spare
    // besides. Cheap; any thread.
    virtual void tendSpare(std::uint64_t keepFree) { (void)keepFree; }
    // Free bytes no upload may take beyond the floor: the spare room while
    // it is given to the records rather than kept.
    virtual std::uint64_t heldBack() const { return 0; }

private:
    std::shared_ptr<DiskRoom::Pool> m_pool = std::make_shared<DiskRoom::Pool>();
};

// Package bytes as files under one data folder: "tmp/" for bodies as they
// arrive, "packages/" for what is kept. A file reaches its final name only
// once its bytes and then its folder are on the disk.
//
// The folder is locked while it is open: an instance that keeps its records
// in SQLite there holds it alone; instances whose records are in PostgreSQL
// (`shared`) hold it together, and none of them starts beside the former.
// Every file is reached through the folder opened at the start, never by
// its path again: renamed or moved while the service runs, the folder it
// locked is still the one it writes to, and another instance started on
// the old path never finds this one's files.
class FileBlobs final : public Blobs {
public:
    ~FileBlobs() override;

    // Makes the folders below `dataFolder` as needed, takes the folder's
    // lock and then empties "tmp/" of what a run before left there;
    // `shared` by other instances, of what is older than an hour (a body
    // under way is written to at least every half minute). None, and the
    // reason in one line, when the folder is unusable or held by another.
    static std::unique_ptr<FileBlobs> open(const std::string& dataFolder, std::string* error, bool shared = false);

    // Keeps a file of `bytes` in the folder (0: none), given up when the
    // disk is all but full so that the records on the same disk can still
    // be written: a delete or a revocation frees or withdraws, and the
    // service stays reachable for them.
    void keepSpare(std::uint64_t bytes);
    void tendSpare(std::uint64_t keepFree) override;
    std::uint64_t heldBack() const override { return m_spareKept ? 0 : m_spareBytes.load(); }

    std::unique_ptr<Incoming> incomingFile(std::error_code& error, std::shared_ptr<DiskRoom> room = nullptr) const override;
    std::error_code keep(Incoming& incoming, const std::string& id) const override;
    int openPackage(const std::string& id) const override;
    std::error_code remove(const std::string& id) const override;
    std::vector<std::pair<std::string, std::int64_t>> kept() const override;
    std::optional<std::uint64_t> freeBytes() const override;
    // The data folder as it was locked, held open while this lives: what
    // else is kept in it is reached through this.
    int folder() const { return m_dir; }

private:
    // The folder's path as given, for the log alone.
    std::string m_folder;
    int m_dir = -1;
    int m_tmp = -1;
    int m_packages = -1;
    int m_lock = -1;
    std::atomic<std::uint64_t> m_spareBytes = 0;
    std::mutex m_spareLock;
    std::atomic<bool> m_spareKept = false;
    bool m_spareFailed = false; // the last try to keep it failed, and said so
};


// Flushes a folder's entries to the disk.
std::error_code syncFolder(const std::string& folder);

} // namespace tolvan::server
