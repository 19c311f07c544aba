#pragma once

#include "platform/ReadFocus.h"
#include "platform/TextReader.h"

#include <QHash>
#include <QMutex>
#include <QRect>

#include <atomic>
#include <memory>
#include <vector>

class QThreadPool;

namespace tolvan {

// Text recognition by Tesseract (LSTM, dictionaries off). Screens are mostly
// flat background with short runs of text, so the page is cut here rather
// than by the engine: rows with ink make bands, ink-free stretches inside a
// band split it into segments, and each segment is read as one text line
// by a small pool of engines in parallel. The network then runs only over
// ink, and no engine lays out a whole page.
class TesseractTextReader final : public TextReader {
public:
    // `engines`: how many engines read at once (0: the number of cores, at
    // most 4, and twice that, at most 8, while the machine is busier than
    // it has processors for). Each engine is made on first use; while
    // reads follow one another they keep the usual number, those beyond it
    // ending as soon as a read ends and no read holds them. Once no read
    // runs, one engine stays for the next and the others end: each holds
    // some ten megabytes of model, and a shot's reading starts the rest
    // again beside the one that begins at once.
    explicit TesseractTextReader(int engines = 0);
    ~TesseractTextReader() override;

    std::expected<QList<Line>, Failure> read(const QImage& image, const QString& language,
                                             ReadFocus* focus = nullptr) override;
    // The engine library keeps what its engines share in statics of its
    // own, which go before a reader kept until the process's statics go:
    // an engine ended after them leaks it. The program closes its reader
    // before it returns from main().
    void close() override;
    bool starting() const override { return m_startsUnderWay.load() > 0; }
    // Ends every engine no read holds, and lets go of the lines kept for
    // the next read; a read under way ends its pool's when it returns.
    // Later reads start new ones.
    void releaseIdle() override;
    // The engines that exist now, in every pool (a closed pool's included
    // until its last read ends).
    int engineCount() const { return m_engineCount.load(); }
    // How many parts of pages the engines have read since the reader was
    // made; a part read before with the same pixels is not read again (its
    // lines are kept for a few readings), and does not count.
    qint64 engineReads() const { return m_engineReads.load(); }
    // How many engines have been started since the reader was made (each
    // start loads a model: a large part of a second of a processor).
    qint64 engineStarts() const { return m_engineStarts.load(); }
    // How many reads run now; a read that was stopped counts until the
    // last part under way in it has let go of its engine.
    int readsUnderWay() const { return m_readsUnderWay.load(); }
    // Whether lines read are kept for the next read (on by default); off,
    // every read reads every part, as the first sight of a screen does.
    void setKeepsLines(bool keep) { m_keepsLines = keep; }

    // A stretch of ink on one band of rows. Pure results of inkSegments().
    struct Segment {
        QRect rect;
        // Index of the band (run of rows with ink) it lies on, top to bottom.
        int band = 0;
        // Much taller than the typical band: lines touching one another or
        // a picture, left for the engine to lay out.
        bool block = false;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    // The segments of `grey` (Format_Grayscale8), band by band, left to
    // right. Ink is where neighbouring pixels differ; a vertical edge that
    // runs on unchanged above and below (a panel border) is not ink.
    static QList<Segment> inkSegments(const QImage& grey);

    // The lines of the segments marked in `include` that have been read
    // (`read`: null for a segment not read), band by band, a segment close
    // to the one before it on its band continuing that line. A segment left
    // out may hold a line, so nothing is joined across it.
    static QList<Line> joinedLines(const QList<Segment>& segments, const std::vector<const QList<Line>*>& read,
                                   const std::vector<char>& include);
    // The segments whose lines are the lines near `rects` (with `reach`,
    // in lines of `lineHeight` pixels) and everything they depend on: the
    // segments met, then those a line met may join with in a whole reading.
    // `complete` tells that all of them have been read: their joinedLines()
    // are then exactly the whole reading's lines near `rects`. Otherwise
    // the marked ones not read yet are to be read first, and asked again.
    static std::vector<char> focusSegments(const QList<Segment>& segments,
                                           const std::vector<const QList<Line>*>& read, const QList<QRect>& rects,
                                           const ReadFocus::Reach& reach, int lineHeight, bool& complete);

private:
    class Pool;
    std::shared_ptr<Pool> poolFor(const QString& language);

    int m_engines;
    int m_busyEngines;
    std::atomic<int> m_engineCount{0};
    std::atomic<qint64> m_engineReads{0};
    std::atomic<qint64> m_engineStarts{0};
    std::atomic<int> m_readsUnderWay{0};
    std::atomic<bool> m_keepsLines{true};
    std::atomic<bool> m_closed{false};
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<Pool>> m_pools;
    std::unique_ptr<QThreadPool> m_threads;
    // Where engines start (see Pool), and how many starts are under way.
    std::unique_ptr<QThreadPool> m_starters;
    std::atomic<int> m_startsUnderWay{0};
};

} // namespace tolvan
