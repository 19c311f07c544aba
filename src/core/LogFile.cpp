#include "core/LogFile.h"

#include "platform/XdgPaths.h"

#include <QDateTime>
#include <QFile>
#include <QStringEncoder>

#include <systemd/sd-journal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tolvan {
namespace {

// Bytes gathered before they are written; one write() per chunk keeps the
// writer cheap when many lines arrive at once.
constexpr size_t writeChunk = 256 * 1024;

// The journal's native socket. Where it is missing (containers, CI) the
// journal is skipped and looked for again after a while, so a missing journal
// costs one stat() per interval instead of one sendmsg() per line.
constexpr char journalSocket[] = "/run/systemd/journal/socket";
constexpr auto journalRecheck = std::chrono::seconds(10);

// "2025-03-14 09:26:53." + "589 [ERROR] permissions: " stays below this.
constexpr size_t prefixSpace = 64;

struct Entry {
    qint64 msecs; // the call time, milliseconds since the epoch
    Log::Level level;
    Log::Category category;
    QString message;
};

// A growable byte buffer that, unlike std::string, leaves the room it makes
// uninitialised: the writer reserves the worst case of each line's UTF-8
// and then keeps only what the encoder used.
class Buffer {
public:
    char* room(size_t extra)
    {
        if (m_size + extra > m_capacity)
            grow(m_size + extra);
        return m_data.get() + m_size;
    }
    void setEnd(const char* end) { m_size = static_cast<size_t>(end - m_data.get()); }
    void truncate(size_t size) { m_size = std::min(size, m_size); }
    void clear() { m_size = 0; }
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    void grow(size_t needed)
    {
        const size_t capacity = std::max({needed, m_capacity * 2, size_t{64 * 1024}});
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

char* put(char* out, const QByteArray& bytes)
{
    std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
    return out + bytes.size();
}

// What would break a log line or hide part of it: the C0 and C1 controls,
// DEL, and the Unicode line and paragraph separators.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

// A message that holds any of them, written out with each as an escape a
// reader recognises ("\n", "\t", "\x1b", "\u2028"). Messages carry names
// and answers from outside (a project's name, a window's title, a service's
// error), and none of them may start a line of its own.
QString escaped(const QString& message, const QChar* first)
{
    QString out;
    out.reserve(message.size() + 16);
    out.append(QStringView(message.cbegin(), first));
    for (const QChar* c = first; c != message.cend(); ++c) {
        if (!isControl(*c)) {
            out.append(*c);
            continue;
        }
        const uint code = c->unicode();
        switch (code) {
        case '\n': out.append(QLatin1String("\\n")); break;
        case '\r': out.append(QLatin1String("\\r")); break;
        case '\t': out.append(QLatin1String("\\t")); break;
        default:
            out.append(code < 0x100 ? QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'))
                                    : QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

} // namespace

struct LogFile::State {
    explicit State(const QString& logFolder);

    void run();
    void drain();
    void writeBatch();
    void appendLine(const Entry& entry);
    void cacheSecond(qint64 second);
    void sendToJournal(const Entry& entry, const char* message, size_t length);
    bool journalAvailable();
    void openFile();
    void rotate();
    void writePending();

    const QString folder;
    const QString path;
    const QString olderPath;
    const QByteArray nativePath;
    const QByteArray nativeOlderPath;

    // Shared by the callers and the writer, guarded by `mutex`.
    std::mutex mutex;
    std::condition_variable wake;    // the writer waits here for lines
    std::condition_variable written; // flush() waits here for the writer
    std::vector<Entry> queue;
    quint64 queued = 0;  // lines appended so far
    quint64 done = 0;    // lines handled (written or lost) so far
    bool writerWaiting = false;
    bool stopping = false;

    // Everything below belongs to whoever holds `io`: the writer thread, or
    // after shutdown the thread that logs. Taking the queue under `io` keeps
    // the batches in order whoever writes them.
    std::mutex io;
    std::vector<Entry> batch;
    int fd = -1;
    bool fileStopped = false; // stopFileLogging(): journal only
    qint64 offset = 0; // the file's size, kept here instead of asking per line
    Buffer pending;
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    qint64 cachedSecond = std::numeric_limits<qint64>::min();
    std::array<char, 64> secondText{}; // "2025-03-14 09:26:53."
    size_t secondLength = 0;
    std::array<QByteArray, 3> tags;
    std::array<QByteArray, 9> categories;
    std::array<QByteArray, 3> journalPriorities;
    std::array<QByteArray, 9> journalCategories;
    std::string journalMessage;
    bool journalPresent = false;
    std::chrono::steady_clock::time_point journalCheckedAt;
    bool journalChecked = false;

    std::thread writer;
};

LogFile::State::State(const QString& logFolder)
    : folder(logFolder)
    , path(logFolder + QStringLiteral("/tolvan.log"))
    , olderPath(logFolder + QStringLiteral("/tolvan.1.log"))
    , nativePath(QFile::encodeName(path))
    , nativeOlderPath(QFile::encodeName(olderPath))
{
    using Log::Category;
    using Log::Level;
    for (const Level level : {Level::debug, Level::info, Level::error})
        tags[static_cast<size_t>(level)] = Log::tag(level).toUtf8();
    journalPriorities = {"PRIORITY=7", "PRIORITY=6", "PRIORITY=3"};
    for (const Category category : {Category::app, Category::permissions, Category::trigger, Category::capture,
                                     Category::pipeline, Category::output, Category::settings, Category::voice,
                                     Category::privacy}) {
        const auto index = static_cast<size_t>(category);
        categories[index] = Log::name(category).toUtf8();
        journalCategories[index] = "TOLVAN_CATEGORY=" + categories[index];
    }
    queue.reserve(1024);
    batch.reserve(1024);
}

void LogFile::State::run()
{
    pthread_setname_np(pthread_self(), "tolvan-log");
    for (;;) {
        {
            std::unique_lock lock(mutex);
            while (queue.empty() && !stopping) {
                writerWaiting = true;
                wake.wait(lock);
            }
            writerWaiting = false;
            if (queue.empty())
                return; // stopping, and every line is out
        }
        std::lock_guard ioLock(io);
        drain();
    }
}

// Runs under `io`: takes every queued line and writes it.
void LogFile::State::drain()
{
    {
        std::lock_guard lock(mutex);
        batch.swap(queue);
    }
    if (batch.empty())
        return;
    writeBatch();
    const size_t count = batch.size();
    batch.clear(); // the messages are freed outside the callers' lock
    {
        std::lock_guard lock(mutex);
        done += count;
    }
    written.notify_all();
}

void LogFile::State::writeBatch()
{
    if (fileStopped) {
        for (const Entry& entry : batch) {
            appendLine(entry); // for the journal
            pending.clear();
        }
        return;
    }
    for (const Entry& entry : batch) {
        if (fd < 0)
            openFile();
        // The size test runs before each line, counting what is gathered but
        // not yet written, exactly as if every line were written on its own.
        if (fd >= 0 && offset + static_cast<qint64>(pending.size()) > maxBytes) {
            writePending();
            if (fd >= 0)
                rotate();
        }
        const size_t start = pending.size();
        appendLine(entry);
        if (fd < 0)
            pending.truncate(start); // no file: the line is lost
        else if (pending.size() >= writeChunk)
            writePending();
    }
    writePending();
}

// Formats one line into `pending` and hands its message to the journal.
void LogFile::State::appendLine(const Entry& entry)
{
    qint64 second = entry.msecs / 1000;
    qint64 millis = entry.msecs % 1000;
    if (millis < 0) {
        --second;
        millis += 1000;
    }
    if (second != cachedSecond)
        cacheSecond(second);

    // Escaped once, here, for the file and the journal alike; a message
    // without control characters is written as it is.
    QString escapedMessage;
    const QString* text = &entry.message;
    if (const QChar* first = std::find_if(entry.message.cbegin(), entry.message.cend(), isControl);
        first != entry.message.cend()) {
        escapedMessage = escaped(entry.message, first);
        text = &escapedMessage;
    }

    const auto level = static_cast<size_t>(entry.level);
    const auto category = static_cast<size_t>(entry.category);
    char* out = pending.room(prefixSpace + static_cast<size_t>(encoder.requiredSpace(text->size())) + 1);
    std::memcpy(out, secondText.data(), secondLength);
    out += secondLength;
    *out++ = static_cast<char>('0' + millis / 100);
    *out++ = static_cast<char>('0' + millis / 10 % 10);
    *out++ = static_cast<char>('0' + millis % 10);
    *out++ = ' ';
    *out++ = '[';
    out = put(out, tags[level]);
    *out++ = ']';
    *out++ = ' ';
    out = put(out, categories[category]);
    *out++ = ':';
    *out++ = ' ';
    char* const message = out;
    out = encoder.appendToBuffer(out, *text);
    sendToJournal(entry, message, static_cast<size_t>(out - message));
    *out++ = '\n';
    pending.setEnd(out);
}

// The date and time up to the seconds change at most once a second; the
// time zone is read again then, so a changed TZ shows from the next second.
// Qt reads it under the lock its environment functions take. The C
// library's tzset() takes none: on this thread it read the environment
// while another thread's qputenv() moved it, and crashed.
void LogFile::State::cacheSecond(qint64 second)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(second, Qt::LocalTime);
    const QDate date = local.date();
    const QTime time = local.time();
    const int length = std::snprintf(secondText.data(), secondText.size(), "%04d-%02d-%02d %02d:%02d:%02d.",
                                     date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                     time.second());
    secondLength = length > 0 ? std::min(static_cast<size_t>(length), secondText.size() - 1) : 0;
    cachedSecond = second;
}

void LogFile::State::sendToJournal(const Entry& entry, const char* message, size_t length)
{
    if (!journalAvailable())
        return;
    // Each journal field is one contiguous "NAME=value" (the library frames
    // values with line feeds itself).
    journalMessage.assign("MESSAGE=");
    journalMessage.append(message, length);
    const QByteArray& priority = journalPriorities[static_cast<size_t>(entry.level)];
    const QByteArray& category = journalCategories[static_cast<size_t>(entry.category)];
    static constexpr char identifier[] = "SYSLOG_IDENTIFIER=tolvan";
    const iovec fields[] = {
        {journalMessage.data(), journalMessage.size()},
        {const_cast<char*>(priority.constData()), static_cast<size_t>(priority.size())},
        {const_cast<char*>(category.constData()), static_cast<size_t>(category.size())},
        {const_cast<char*>(identifier), sizeof identifier - 1},
    };
    const int result = sd_journal_sendv(fields, std::size(fields));
    if (result == -ENOENT || result == -ECONNREFUSED || result == -ENOTCONN) {
        journalPresent = false; // gone (journald stopped): look again later
        journalCheckedAt = std::chrono::steady_clock::now();
    }
}

bool LogFile::State::journalAvailable()
{
    const auto now = std::chrono::steady_clock::now();
    if (journalChecked && now - journalCheckedAt < journalRecheck)
        return journalPresent;
    struct stat info {};
    journalPresent = ::stat(journalSocket, &info) == 0 && S_ISSOCK(info.st_mode);
    journalCheckedAt = now;
    journalChecked = true;
    return journalPresent;
}

// Opens tolvan.log for appending, making the folder first when it is
// missing. On failure `fd` stays -1 and the next line tries again.
void LogFile::State::openFile()
{
    constexpr int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    fd = ::open(nativePath.constData(), flags, 0600);
    if (fd < 0 && errno == ENOENT) {
        XdgPaths::makePrivateDir(folder);
        fd = ::open(nativePath.constData(), flags, 0600);
    }
    if (fd < 0)
        return;
    struct stat info {};
    // Without a size no rotation happens, as nothing says the file is big.
    offset = ::fstat(fd, &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
}

// The current file becomes the older generation, replacing it in one step;
// when the move fails the same file is opened again and appended to.
void LogFile::State::rotate()
{
    ::close(fd);
    fd = -1;
    ::rename(nativePath.constData(), nativeOlderPath.constData());
    openFile();
}

// Writes what is gathered. A failed write loses those lines and closes the
// file, so the next line opens it again.
void LogFile::State::writePending()
{
    const char* data = pending.data();
    size_t left = pending.size();
    while (left > 0 && fd >= 0) {
        const ssize_t count = ::write(fd, data, left);
        if (count > 0) {
            data += count;
            left -= static_cast<size_t>(count);
            offset += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    pending.clear();
}

LogFile& LogFile::shared()
{
    // Never destroyed: objects torn down after the exit handler may still
    // log, and those lines are then written on their own thread. The handler
    // writes out the queue, so the last lines of a normal exit are kept.
    static LogFile* const instance = [] {
        auto* log = new LogFile(XdgPaths::logDir());
        std::atexit(&LogFile::shutdownShared);
        return log;
    }();
    return *instance;
}

void LogFile::shutdownShared()
{
    shared().shutdown();
}

LogFile::LogFile(const QString& folder)
    : d(std::make_unique<State>(folder))
{
    d->writer = std::thread(&State::run, d.get());
}

LogFile::~LogFile()
{
    shutdown();
    if (d->fd >= 0)
        ::close(d->fd);
}

QString LogFile::path() const
{
    return d->path;
}

QString LogFile::olderPath() const
{
    return d->olderPath;
}

void LogFile::append(Log::Level level, Log::Category category, const QString& message)
{
    QString text = message; // a reference count, taken outside the lock
    bool notify = false;
    bool writeHere = false;
    {
        std::lock_guard lock(d->mutex);
        // Stamped under the lock, so the order of the file is also the
        // order of the times.
        const qint64 msecs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        d->queue.push_back(Entry{msecs, level, category, std::move(text)});
        ++d->queued;
        if (d->writerWaiting) {
            d->writerWaiting = false;
            notify = true;
        }
        writeHere = d->stopping;
    }
    if (notify)
        d->wake.notify_one();
    if (writeHere) {
        std::lock_guard ioLock(d->io);
        d->drain();
    }
}

void LogFile::flush()
{
    std::unique_lock lock(d->mutex);
    if (d->stopping) {
        lock.unlock();
        std::lock_guard ioLock(d->io);
        d->drain();
        return;
    }
    const quint64 target = d->queued;
    d->written.wait(lock, [&] { return d->done >= target; });
}

void LogFile::stopFileLogging()
{
    flush();
    std::lock_guard ioLock(d->io);
    d->drain();
    d->fileStopped = true;
    if (d->fd >= 0)
        ::close(d->fd);
    d->fd = -1;
}

void LogFile::shutdown()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_one();
    if (d->writer.joinable() && d->writer.get_id() != std::this_thread::get_id())
        d->writer.join();
    std::lock_guard ioLock(d->io);
    d->drain();
}

} // namespace tolvan
