#pragma once

// Which files and folders the code under test flushed to the disk, and in
// what order. A power loss cannot be staged in a test, but the flushes that
// guard against one can be watched: the test program's own fsync(),
// fdatasync() and syncfs() stand in front of the C library's (a definition
// in the program wins over the shared library's, for our static libraries
// too), note what each call flushed (syncfs: the whole file system) and then
// flush it for real.
//
// TOLVAN_SYNC_LOG_INTERPOSERS() defines the three functions; put it into
// exactly one source file of a test program.
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tolvan::test {

class SyncLog {
public:
    struct Event {
        dev_t device = 0;
        ino_t inode = 0;
        bool folder = false;
        bool probe = false; // what `probe` said at the moment of the flush
        bool wholeFileSystem = false; // syncfs(): everything on `device`
    };

    SyncLog() { active().store(this); }
    ~SyncLog() { active().store(nullptr); }
    SyncLog(const SyncLog&) = delete;
    SyncLog& operator=(const SyncLog&) = delete;

    // Asked at every flush, e.g. whether the source of a move is still there.
    std::function<bool()> probe;

    QList<Event> events() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }

    // The position of the first flush of the item now at `path` (a renamed
    // file keeps its inode) at or after `from`; -1 when there is none.
    qsizetype find(const QString& path, qsizetype from = 0) const
    {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        const QList<Event> all = events();
        for (qsizetype at = std::max<qsizetype>(from, 0); at < all.size(); ++at) {
            if (covers(all[at], info))
                return at;
        }
        return -1;
    }

    // Whether the item at `path` was flushed at some point while `probe`
    // held.
    bool flushedWhileProbeHeld(const QString& path) const
    {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return false;
        const QList<Event> all = events();
        return std::any_of(all.begin(), all.end(), [&](const Event& event) { return covers(event, info) && event.probe; });
    }

    static void note(int fd, bool wholeFileSystem = false)
    {
        SyncLog* log = active().load();
        if (!log)
            return;
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            return;
        const bool held = log->probe ? log->probe() : false;
        const std::lock_guard lock(log->m_mutex);
        log->m_events.append({info.st_dev, info.st_ino, S_ISDIR(info.st_mode), held, wholeFileSystem});
    }

private:
    static bool covers(const Event& event, const struct stat& item)
    {
        return event.device == item.st_dev && (event.wholeFileSystem || event.inode == item.st_ino);
    }

    // Other threads (the log's writer) flush too.
    static std::atomic<SyncLog*>& active()
    {
        static std::atomic<SyncLog*> log{nullptr};
        return log;
    }

    mutable std::mutex m_mutex;
    QList<Event> m_events;
};

} // namespace tolvan::test

#define TOLVAN_SYNC_LOG_INTERPOSERS()                                                                                  \
    extern "C" int fsync(int fd)                                                                                       \
    {                                                                                                                  \
        tolvan::test::SyncLog::note(fd);                                                                               \
        return int(::syscall(SYS_fsync, fd));                                                                          \
    }                                                                                                                  \
    extern "C" int fdatasync(int fd)                                                                                   \
    {                                                                                                                  \
        tolvan::test::SyncLog::note(fd);                                                                               \
        return int(::syscall(SYS_fdatasync, fd));                                                                      \
    }                                                                                                                  \
    extern "C" int syncfs(int fd)                                                                                      \
    {                                                                                                                  \
        tolvan::test::SyncLog::note(fd, true);                                                                         \
        return int(::syscall(SYS_syncfs, fd));                                                                         \
    }
