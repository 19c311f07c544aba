#pragma once

#include "core/Log.h"

#include <QString>

#include <memory>

namespace tolvan {

// The plain-text log file and the journal behind Log::write.
//
// append() only stamps the call time and queues the line. One writer thread
// per LogFile takes whatever has queued, formats it, sends each line to the
// journal and writes the lot to <folder>/tolvan.log with few system calls.
// Every message is one line: its control characters (line breaks, tabs,
// terminal escapes) are written as escapes ("\n", "\t", "\x1b"), in the
// file and in the journal alike; other text is written as it is.
// Before each line the file is rotated when it is larger than maxBytes: it
// becomes tolvan.1.log, replacing the older generation, and a new tolvan.log
// starts. Failures (folder, open, write, move) never reach the caller: the
// line is lost and the next line tries to open the file again.
class LogFile {
public:
    static constexpr qint64 maxBytes = 5'242'880;

    // The program's log in XdgPaths::logDir(), made on first use and kept for
    // the life of the process; its queue is written out when the process
    // exits normally (return from main or exit()).
    static LogFile& shared();

    // A log in `folder`, which is created (0700) by the first line.
    explicit LogFile(const QString& folder);
    // Writes out what is still queued, then stops the writer thread.
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    QString path() const;      // <folder>/tolvan.log, for "Show log"
    QString olderPath() const; // <folder>/tolvan.1.log

    // Never blocks on I/O; lines of all threads reach the file whole and in
    // the order of the calls, each with the local time of its call.
    void append(Log::Level level, Log::Category category, const QString& message);

    // Blocks until every line appended before the call has been written.
    void flush();

    // Writes out what is queued, closes the file and from then on sends lines
    // to the journal only, so no later line can re-create a removed folder.
    void stopFileLogging();

private:
    struct State;

    // Writes out the queue and stops the writer thread; later lines are
    // written on the caller's thread.
    void shutdown();
    static void shutdownShared();

    std::unique_ptr<State> d;
};

} // namespace tolvan
