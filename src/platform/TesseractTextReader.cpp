#include "platform/TesseractTextReader.h"

#include "platform/TesseractLine.h"
#include "platform/TesseractLineCache.h"
#include "platform/TesseractThreads.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>
#include <leptonica/allheaders.h>

#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tolvan {

namespace {

using TesseractLine::inkContrast;

// Blank margins around a segment before it is read, in band heights. The
// engine scales each line to a fixed height, so the margin trades speed
// (more margin, fewer network steps) against accuracy; measured on drawn
// screens, 0.3 reads as well as real surroundings do.
constexpr double segmentMargin = 0.3;
// Bands lower than this (text of about 14 pixels and less, a screen at
// 100 %) are read at twice their size: the engine misreads fewer glyphs of
// small text enlarged, and on a drawn code screen it read them no slower.
constexpr int smallBand = 20;

// The most frequent grey level of `rect`: the background of text.
int backgroundOf(const QImage& grey, const QRect& rect)
{
    std::array<int, 256> counts{};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[row[x]];
    }
    return int(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// Whether the ink of `rect` is lighter than its background `background`.
bool lightOnDark(const QImage& grey, const QRect& rect, int background)
{
    qint64 lighter = 0;
    qint64 darker = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (row[x] > background + inkContrast)
                ++lighter;
            else if (row[x] + inkContrast < background)
                ++darker;
        }
    }
    return lighter > darker;
}

struct Reading {
    std::optional<TextReader::Failure> failure;
    QList<TextReader::Line> lines;
    // The engine was stopped inside the part: no lines, and nothing to keep.
    bool halted = false;
};

// What ends a read before its end: the reader closed, or nothing waiting
// for the read any more. Asked before each part and, inside the engine,
// before each word of a part, so that a long line of a screen no one waits
// for is not read to its end.
struct Halt {
    const std::atomic<bool>& closed;
    const ReadFocus* focus;
    bool now() const { return closed.load() || (focus && focus->abandoned()); }
};

// The engine's cancel test: true ends the recognition under way.
bool haltRequested(void* halt, int /*words*/)
{
    return static_cast<const Halt*>(halt)->now();
}

// Engines kept once no read runs: the next shot's reading begins at once on
// it while the others start.
constexpr int idleEngines = 1;

// Counts a read under way for as long as it lives.
class ReadsUnderWay {
public:
    explicit ReadsUnderWay(std::atomic<int>& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~ReadsUnderWay()
    {
        if (!m_left)
            --m_count;
    }
    ReadsUnderWay(const ReadsUnderWay&) = delete;
    ReadsUnderWay& operator=(const ReadsUnderWay&) = delete;
    // Leaves the count; whether no other read is under way now.
    bool last()
    {
        m_left = true;
        return --m_count == 0;
    }

private:
    std::atomic<int>& m_count;
    bool m_left = false;
};

// Hands the memory of ended engines and of the reads' pictures and lines
// back to the system. Each engine lives in the heap arena of the reading
// thread that made it, and glibc gives an arena's free room back only at a
// trim.
void giveBackReadMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Whether the machine runs more than it has processors for: the threads
// that want a processor now, or the last minute's load average, at least
// one per online processor. The scheduler shares a core among the threads
// that want it, so on a busy machine a reading on as many threads as cores
// gets a fraction of each, and a user waiting on the secret check waits
// several times as long. The load average lags a minute behind a build
// that just started; the count of running threads does not.
bool machineBusy()
{
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processors <= 0)
        return false;
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    long running = 0;
    if (FILE* f = std::fopen("/proc/stat", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "procs_running %ld", &running) == 1)
                break;
        std::fclose(f);
    }
    // The thread asking is one of the running ones.
    return std::max(load, double(running - 1)) >= double(processors);
}

// Every reader alive, to be closed as the process ends. The engine library
// keeps what its engines share (their dictionaries) in statics made at the
// first engine's start, which go with the process's statics before a
// reader kept in a static goes: an engine ended after them reads freed
// memory. The program closes its reader before main() returns; a process
// that does not (a test, a benchmark) has its readers closed just before
// those statics go, by a handler registered after they were made.
std::mutex readersMutex;
std::vector<TesseractTextReader*> readers;

void closeReadersAtExit()
{
    const std::lock_guard lock(readersMutex);
    for (TesseractTextReader* reader : readers)
        reader->close();
}

void closeReadersBeforeTheEngineStaticsGo()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(closeReadersAtExit); });
}

} // namespace

QString TextReader::languageFor(const QString& code)
{
    const QString base = code.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
    if (base == u"en" || base == u"eng")
        return QStringLiteral("eng");
    return {};
}

// Engines for one language, made once each and lent to one reader at a time.
//
// An engine starts on a thread of its own (`starters`) while the reading
// thread that wants it waits: loading a model takes a large part of a
// second, and seconds on a busy machine, and nothing can cut it short. A
// closed pool wakes the readings waiting for a start at once; the start
// ends on its own thread, and its engine ends with it.
class TesseractTextReader::Pool : public std::enable_shared_from_this<Pool> {
public:
    // `count` follows the engines that exist, `starts` counts those
    // started, `starting` the starts under way in every pool; they and
    // `starters` outlive the pool's starts.
    Pool(QString language, int size, std::atomic<int>& count, std::atomic<qint64>& starts,
         std::atomic<int>& starting, QThreadPool& starters)
        : m_language(std::move(language))
        , m_size(size)
        , m_count(count)
        , m_starts(starts)
        , m_startsUnderWay(starting)
        , m_starters(starters)
    {
    }
    ~Pool()
    {
        for (auto& engine : m_engines) {
            engine->End();
            --m_count;
        }
    }

    // An engine, waiting for one to come back or to start when all are
    // lent; none when the engine cannot start or the pool is closed.
    tesseract::TessBaseAPI* take()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_failed || m_closed)
                return nullptr;
            if (!m_free.empty()) {
                tesseract::TessBaseAPI* engine = m_free.back();
                m_free.pop_back();
                return engine;
            }
            if (int(m_engines.size()) + m_starting < m_size)
                return startAndWait(lock);
            m_changed.wait(lock);
        }
    }

    // Ends the pool for its readings: those waiting for an engine wake with
    // none, and a start under way ends its engine once it is made.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // A free engine, or none (when every engine is lent) without starting
    // one.
    tesseract::TessBaseAPI* takeFree()
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return nullptr;
        tesseract::TessBaseAPI* engine = m_free.back();
        m_free.pop_back();
        return engine;
    }
    void give(tesseract::TessBaseAPI* engine)
    {
        engine->Clear();
        std::lock_guard lock(m_mutex);
        m_free.push_back(engine);
        m_changed.notify_one();
    }

    // Ends free engines until at most `keep` remain.
    void trim(int keep)
    {
        std::vector<std::unique_ptr<tesseract::TessBaseAPI>> ended;
        {
            std::lock_guard lock(m_mutex);
            while (int(m_engines.size()) > keep && !m_free.empty()) {
                tesseract::TessBaseAPI* engine = m_free.back();
                m_free.pop_back();
                const auto it = std::find_if(m_engines.begin(), m_engines.end(),
                                             [&](const auto& own) { return own.get() == engine; });
                ended.push_back(std::move(*it));
                m_engines.erase(it);
            }
        }
        for (auto& engine : ended) {
            engine->End();
            --m_count;
        }
    }

    // What this language's engines have read lately.
    TesseractLineCache& cache() { return m_cache; }

private:
    // One engine's start, for the reading thread that asked for it.
    struct Start {
        std::unique_ptr<tesseract::TessBaseAPI> engine;
        bool done = false;
        bool left = false; // the pool closed before it was done
    };

    // Starts an engine for the calling thread and waits for it, or for the
    // pool to close. With the lock held.
    tesseract::TessBaseAPI* startAndWait(std::unique_lock<std::mutex>& lock)
    {
        const auto start = std::make_shared<Start>();
        ++m_starting;
        ++m_startsUnderWay;
        m_starters.start([self = shared_from_this(), start] {
            const EngineOnThisThread alone;
            self->started(*start, self->engineStarted());
            --self->m_startsUnderWay;
        });
        m_changed.wait(lock, [&] { return start->done || m_closed; });
        if (!start->done) {
            start->left = true;
            return nullptr;
        }
        if (!start->engine)
            return nullptr;
        m_engines.push_back(std::move(start->engine));
        ++m_count;
        return m_engines.back().get();
    }
    void started(Start& start, std::unique_ptr<tesseract::TessBaseAPI> engine)
    {
        std::unique_ptr<tesseract::TessBaseAPI> unwanted;
        {
            std::lock_guard lock(m_mutex);
            --m_starting;
            if (!engine) {
                m_failed = true;
            } else {
                ++m_starts;
                closeReadersBeforeTheEngineStaticsGo();
                if (start.left || m_closed)
                    unwanted = std::move(engine);
                else
                    start.engine = std::move(engine);
            }
            start.done = true;
            m_changed.notify_all();
        }
        if (unwanted)
            unwanted->End();
    }

    std::unique_ptr<tesseract::TessBaseAPI> engineStarted()
    {
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // Dictionaries are what language correction means here: code,
        // keys and paths are not words. The engine's own chatter goes nowhere.
        std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
        std::vector<std::string> values{"0", "0", "/dev/null"};
        const QByteArray language = m_language.toUtf8();
        if (engine->Init(nullptr, language.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                         &values, false)
            != 0)
            return nullptr;
        // Lines come here dark on light already; reading a doubtful line a
        // second time inverted only doubles the work on code and keys,
        // which the engine is rarely sure of.
        engine->SetVariable("tessedit_do_invert", "0");
        engine->SetVariable("invert_threshold", "0");
        return engine;
    }

    const QString m_language;
    const int m_size;
    std::atomic<int>& m_count;
    std::atomic<qint64>& m_starts;
    std::atomic<int>& m_startsUnderWay;
    QThreadPool& m_starters;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> m_engines;
    std::vector<tesseract::TessBaseAPI*> m_free;
    int m_starting = 0;
    bool m_failed = false;
    bool m_closed = false;
    TesseractLineCache m_cache;
};

TesseractTextReader::TesseractTextReader(int engines)
    : m_engines(engines > 0 ? engines : std::clamp(QThread::idealThreadCount(), 1, 4))
    , m_busyEngines(engines > 0 ? engines : std::min(2 * m_engines, 8))
    , m_threads(std::make_unique<QThreadPool>())
    , m_starters(std::make_unique<QThreadPool>())
{
    setMsgSeverity(L_SEVERITY_NONE);
    m_threads->setMaxThreadCount(m_busyEngines);
    m_threads->setExpiryTimeout(30000);
    m_starters->setMaxThreadCount(m_busyEngines);
    m_starters->setExpiryTimeout(30000);
    const std::lock_guard lock(readersMutex);
    readers.push_back(this);
}

TesseractTextReader::~TesseractTextReader()
{
    {
        const std::lock_guard lock(readersMutex);
        std::erase(readers, this);
    }
    m_threads->waitForDone();
    m_starters->waitForDone();
}

std::shared_ptr<TesseractTextReader::Pool> TesseractTextReader::poolFor(const QString& language)
{
    QMutexLocker lock(&m_mutex);
    // Checked under the lock close() takes: no pool is made after it.
    if (m_closed)
        return nullptr;
    auto& pool = m_pools[language];
    if (!pool)
        pool = std::make_shared<Pool>(language, m_busyEngines, m_engineCount, m_engineStarts, m_startsUnderWay,
                                      *m_starters);
    return pool;
}

void TesseractTextReader::close()
{
    QHash<QString, std::shared_ptr<Pool>> pools;
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
        pools.swap(m_pools);
    }
    // Readings waiting for an engine to start stop now.
    for (const std::shared_ptr<Pool>& pool : std::as_const(pools))
        pool->close();
    // The pools go here, their engines with them, unless a read under way
    // or a start still holds one: that one goes when it ends.
}

void TesseractTextReader::releaseIdle()
{
    // As close(), but later reads make new pools.
    QHash<QString, std::shared_ptr<Pool>> pools;
    QMutexLocker lock(&m_mutex);
    pools.swap(m_pools);
    lock.unlock();
}

namespace {

// How many times a band of this height is enlarged before it is read.
int enlargement(int bandHeight)
{
    return bandHeight < smallBand ? 2 : 1;
}

// Reads one segment of `grey` with `engine`: dark on light, with a blank
// margin, as one line (or laid out by the engine when it is a block).
Reading readSegment(tesseract::TessBaseAPI& engine, const QImage& grey, const TesseractTextReader::Segment& segment,
                    int lineHeight, const Halt& halt)
{
    Reading result;
    const QRect r = segment.rect;
    const int background = backgroundOf(grey, r);
    const bool invert = lightOnDark(grey, r, background);
    const int margin = std::max(2, int(segmentMargin * r.height() + 0.5));
    QImage part(r.width() + 2 * margin, r.height() + 2 * margin, QImage::Format_Grayscale8);
    part.fill(uint(invert ? 255 - background : background));
    for (int y = 0; y < r.height(); ++y) {
        const uchar* from = grey.constScanLine(r.top() + y) + r.left();
        uchar* to = part.scanLine(margin + y) + margin;
        if (invert)
            for (int x = 0; x < r.width(); ++x)
                to[x] = uchar(255 - from[x]);
        else
            std::copy(from, from + r.width(), to);
    }
    const int scale = enlargement(r.height());
    if (scale > 1)
        part = part.scaled(part.width() * scale, part.height() * scale, Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);

    engine.SetPageSegMode(segment.block ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_RAW_LINE);
    engine.SetImage(part.constBits(), part.width(), part.height(), 1, int(part.bytesPerLine()));
    engine.SetSourceResolution(96 * scale);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &haltRequested;
    monitor.cancel_this = const_cast<Halt*>(&halt);
    const int recognized = engine.Recognize(&monitor);
    // Stopped inside, the engine gives what it had as if it were all.
    if (halt.now()) {
        result.halted = true;
        return result;
    }
    if (recognized != 0) {
        result.failure = TextReader::Failure::readFailed;
        return result;
    }
    const auto toImage = [&](const QRectF& box) {
        return QRectF(box.left() / scale - margin + r.left(), box.top() / scale - margin + r.top(),
                      box.width() / scale, box.height() / scale);
    };
    using tesseract::RIL_SYMBOL;
    using tesseract::RIL_TEXTLINE;
    using tesseract::RIL_WORD;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it)
        return result;
    QList<TesseractLine::Raw> raws;
    auto boxAt = [&](tesseract::PageIteratorLevel level) -> QRectF {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!it->BoundingBox(level, &x1, &y1, &x2, &y2) || x2 <= x1 || y2 <= y1)
            return {};
        return QRectF(x1, y1, x2 - x1, y2 - y1);
    };
    bool wordOpen = false;
    do {
        if (it->Empty(RIL_SYMBOL))
            continue;
        if (raws.isEmpty() || it->IsAtBeginningOf(RIL_TEXTLINE)) {
            raws.append(TesseractLine::Raw{});
            wordOpen = false;
        }
        TesseractLine::Raw& raw = raws.last();
        if (!wordOpen || it->IsAtBeginningOf(RIL_WORD)) {
            raw.words.append(TesseractLine::Word{{}, boxAt(RIL_WORD), {}});
            wordOpen = true;
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(RIL_SYMBOL));
        const QString glyph = text ? QString::fromUtf8(text.get()).remove(u' ') : QString();
        if (glyph.isEmpty())
            continue;
        raw.words.last().glyphs.append(TesseractLine::Glyph{glyph, boxAt(RIL_SYMBOL)});
        raw.confidenceSum += std::clamp(double(it->Confidence(RIL_SYMBOL)), 0.0, 100.0);
        ++raw.glyphCount;
    } while (it->Next(RIL_SYMBOL));

    for (TesseractLine::Raw& raw : raws) {
        TextReader::Line line = TesseractLine::place(std::move(raw), toImage, grey, r, background, !segment.block,
                                                     lineHeight);
        if (!line.text.isEmpty())
            result.lines.append(std::move(line));
    }
    return result;
}

} // namespace

namespace {

// Hands the segments out to the reading threads: the widest first, or the
// ones a focus asks for ahead of them; and hands the focus its lines once
// they are all read.
class Schedule {
public:
    Schedule(const QList<TesseractTextReader::Segment>& segments, std::vector<qsizetype> order,
             std::vector<Reading>& results, ReadFocus* focus, int lineHeight)
        : m_segments(segments)
        , m_order(std::move(order))
        , m_results(results)
        , m_focus(focus)
        , m_lineHeight(lineHeight)
        , m_taken(m_order.size(), 0)
        , m_read(m_order.size(), nullptr)
    {
    }

    // The next segment to read, or none: every segment is taken, or the
    // rest is not wanted. Hands the focus over when its part is read.
    std::optional<qsizetype> next()
    {
        std::unique_lock lock(m_mutex);
        const ReadFocus::Chosen chosen = m_focus ? m_focus->chosen() : ReadFocus::Chosen{};
        if (chosen.chosen && !m_handedOver) {
            if (!m_planned) {
                plan(chosen);
                m_planned = true;
            }
            if (m_complete) {
                m_handedOver = true;
                QList<TextReader::Line> lines = TesseractTextReader::joinedLines(m_segments, m_read, m_need);
                if (ReadFocus::Delivery delivered = m_focus->takeDelivery()) {
                    lock.unlock();
                    delivered(std::move(lines));
                    lock.lock();
                }
            } else {
                for (qsizetype s : m_order)
                    if (m_need[size_t(s)] && !m_taken[size_t(s)])
                        return take(s);
            }
        }
        // Nothing else asks: the rest stays unread (a thread without a
        // part of the focus to read ends; the one reading the last of it
        // hands it over).
        if (chosen.restDropped)
            return std::nullopt;
        // While the focus waits for segments under way, the others go on.
        for (; m_cursor < m_order.size(); ++m_cursor)
            if (!m_taken[size_t(m_order[m_cursor])])
                return take(m_order[m_cursor++]);
        return std::nullopt;
    }

    void done(qsizetype s)
    {
        std::lock_guard lock(m_mutex);
        m_read[size_t(s)] = &m_results[size_t(s)].lines;
        m_planned = false;
    }

    // Gives a segment taken but not read back, for any reader to take.
    void putBack(qsizetype s)
    {
        std::lock_guard lock(m_mutex);
        m_taken[size_t(s)] = 0;
        m_cursor = 0;
    }

private:
    qsizetype take(qsizetype s)
    {
        m_taken[size_t(s)] = 1;
        return s;
    }
    void plan(const ReadFocus::Chosen& chosen)
    {
        m_need = TesseractTextReader::focusSegments(m_segments, m_read, chosen.rects, chosen.reach, m_lineHeight,
                                                    m_complete);
    }

    const QList<TesseractTextReader::Segment>& m_segments;
    const std::vector<qsizetype> m_order;
    std::vector<Reading>& m_results;
    ReadFocus* const m_focus;
    const int m_lineHeight;
    mutable std::mutex m_mutex;
    std::vector<char> m_taken;
    std::vector<const QList<TextReader::Line>*> m_read;
    std::vector<char> m_need;
    size_t m_cursor = 0;
    bool m_planned = false;
    bool m_complete = false;
    bool m_handedOver = false;
};

} // namespace

std::expected<QList<TextReader::Line>, TextReader::Failure> TesseractTextReader::read(const QImage& image,
                                                                                      const QString& language,
                                                                                      ReadFocus* focus)
{
    if (language.isEmpty())
        return std::unexpected(Failure::unavailable);
    // A closed reader (the program is ending) has nobody wanting what it
    // reads: its reads stop, they do not find the engine unavailable.
    const auto failed = [this](Failure failure) {
        return std::unexpected(m_closed ? Failure::stopped : failure);
    };
    const std::shared_ptr<Pool> pool = poolFor(language);
    if (!pool)
        return failed(Failure::unavailable);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::unexpected(Failure::readFailed);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return std::unexpected(Failure::readFailed);
    ReadsUnderWay readsUnderWay(m_readsUnderWay);

    const QList<Segment> segments = inkSegments(grey);
    if (segments.isEmpty()) {
        // Nothing drawn; still make sure the engine could have read it.
        tesseract::TessBaseAPI* engine = pool->take();
        if (!engine)
            return failed(Failure::unavailable);
        pool->give(engine);
        if (focus)
            if (ReadFocus::Delivery delivered = focus->takeDelivery())
                delivered({});
        return QList<Line>{};
    }

    // The typical height of a line of ink on this page.
    std::vector<int> heights;
    for (const Segment& segment : segments)
        if (!segment.block)
            heights.push_back(segment.rect.height());
    int lineHeight = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        lineHeight = heights[heights.size() / 2];
    }

    // The widest first, so that no engine is left with a long line at the
    // end while the others wait.
    std::vector<qsizetype> order(size_t(segments.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const QRect& ra = segments[a].rect;
        const QRect& rb = segments[b].rect;
        return ra.width() * ra.height() > rb.width() * rb.height();
    });
    std::vector<Reading> results(size_t(segments.size()));
    Schedule schedule(segments, std::move(order), results, focus, lineHeight);
    TesseractLineCache& cache = pool->cache();
    const quint64 reading = cache.begin();
    const bool keepsLines = m_keepsLines;
    if (focus)
        focus->setProgress(0, segments.size());
    std::atomic<bool> stop{false};
    const Halt halt{m_closed, focus};
    std::atomic<qsizetype> readCount{0};
    std::optional<Failure> failure;
    std::mutex failureMutex;
    const int readers = int(std::min<qsizetype>(machineBusy() ? m_busyEngines : m_engines, segments.size()));
    // Held by every reader too: the last one may still be inside
    // count_down() when this thread wakes and leaves.
    const auto done = std::make_shared<std::latch>(readers);
    for (int n = 0; n < readers; ++n) {
        m_threads->start([&, done] {
            const EngineOnThisThread alone;
            // Taken at the first part that is not kept: a read of parts read
            // before (the next shot of a burst) needs no engine, and on a
            // busy machine one beyond the usual number would be started for
            // it, a large part of a second of a processor each. A part met
            // while every engine is lent goes back to the others while an
            // engine starts for this thread: one the chosen area needs is
            // not held up by the start.
            tesseract::TessBaseAPI* engine = nullptr;
            while (!stop && !halt.now()) {
                const std::optional<qsizetype> s = schedule.next();
                if (!s)
                    break;
                Reading& result = results[size_t(*s)];
                const Segment& segment = segments[*s];
                const TesseractLineCache::Key key = keepsLines ? TesseractLineCache::keyOf(
                                                                     grey, segment.rect, segment.block, lineHeight)
                                                               : TesseractLineCache::Key();
                std::optional<QList<Line>> known;
                if (keepsLines)
                    known = cache.find(key, segment.rect.topLeft(), reading);
                if (known) {
                    result.lines = std::move(*known);
                } else {
                    if (!engine) {
                        engine = pool->takeFree();
                        if (!engine) {
                            schedule.putBack(*s);
                            engine = pool->take();
                            if (engine)
                                continue;
                        }
                    }
                    if (!engine) {
                        std::lock_guard lock(failureMutex);
                        failure = Failure::unavailable;
                        stop = true;
                        break;
                    }
                    result = readSegment(*engine, grey, segment, lineHeight, halt);
                    if (result.halted)
                        break;
                    if (result.failure) {
                        std::lock_guard lock(failureMutex);
                        failure = failure.value_or(*result.failure);
                        stop = true;
                        break;
                    }
                    if (keepsLines)
                        cache.store(key, segment.rect.topLeft(), result.lines, reading);
                    ++m_engineReads;
                }
                schedule.done(*s);
                const qsizetype count = ++readCount;
                if (focus)
                    focus->setProgress(count, segments.size());
            }
            if (engine)
                pool->give(engine);
            done->count_down();
        });
    }
    done->wait();
    cache.end();
    // Engines beyond the usual number (a busy machine's, or those of reads
    // that ran at once) go with the read: kept, they would hold their
    // models' memory through every later shot. The last read under way
    // keeps one for the next; the memory the others held, and what the
    // reads freed, goes back to the system at once, not at the next shot's
    // trim.
    if (readsUnderWay.last()) {
        pool->trim(idleEngines);
        giveBackReadMemory();
    } else {
        pool->trim(m_engines);
    }
    if (failure)
        return failed(*failure);
    // A part is no reading. Left once nothing asked for the rest (or the
    // reader closed), the parts read stay for the next read.
    if (readCount.load() < segments.size())
        return std::unexpected(Failure::stopped);

    std::vector<const QList<Line>*> read(results.size());
    for (size_t s = 0; s < results.size(); ++s)
        read[s] = &results[s].lines;
    return joinedLines(segments, read, std::vector<char>(results.size(), 1));
}

} // namespace tolvan
