#pragma once

#include "platform/TextReader.h"

#include <QHash>
#include <QMutex>
#include <QRect>

#include <atomic>
#include <memory>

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
    // most 4). Each engine is made once, on first use, and kept.
    explicit TesseractTextReader(int engines = 0);
    ~TesseractTextReader() override;

    std::expected<QList<Line>, Failure> read(const QImage& image, const QString& language) override;
    // The engine library keeps what its engines share in statics of its
    // own, which go before a reader kept until the process's statics go:
    // an engine ended after them leaks it. The program closes its reader
    // before it returns from main().
    void close() override;
    // Ends every engine no read holds; a read under way ends its pool's
    // when it returns. Later reads start new ones.
    void releaseIdle() override;
    // The engines that exist now, in every pool (a closed pool's included
    // until its last read ends).
    int engineCount() const { return m_engineCount.load(); }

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

private:
    class Pool;
    std::shared_ptr<Pool> poolFor(const QString& language);

    int m_engines;
    std::atomic<int> m_engineCount{0};
    std::atomic<bool> m_closed{false};
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<Pool>> m_pools;
    std::unique_ptr<QThreadPool> m_threads;
};

} // namespace tolvan
