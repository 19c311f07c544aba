#pragma once

#include "platform/TextReader.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <mutex>
#include <optional>

namespace tolvan {

// Lines already read, by the pixels they were read from: a burst of shots
// of one editor, or a screen scrolled by a few lines, reads only the parts
// that changed. A part's lines depend on its pixels, the row and column of
// pixels around it (where ink is decided), how it is read (as one line or
// laid out) and the page's typical line height; the key holds all of them,
// so a part met again gives exactly the lines the engine gave before, moved
// to where the part stands now. Any thread.
class TesseractLineCache {
public:
    // What a part of a page is read as: the digest of what its reading
    // depends on.
    using Key = QByteArray;

    // How many readings an entry outlives without being met again.
    static constexpr int keptReadings = 3;
    // Beyond this many entries the oldest readings' go first.
    static constexpr qsizetype maxEntries = 40000;

    // The key of `rect` of `grey` (Format_Grayscale8), read as a block or as
    // one line, on a page whose typical line is `lineHeight` pixels high.
    static Key keyOf(const QImage& grey, const QRect& rect, bool block, int lineHeight);

    // Begins a reading: entries it meets are kept from now on. Gives the
    // reading's number, for find() and store().
    quint64 begin();
    // Ends a reading: entries no reading met in the last keptReadings go.
    void end();

    // The lines read from a part with this key, moved to a part whose
    // top-left corner is `at`; none when it was not read before.
    std::optional<QList<TextReader::Line>> find(const Key& key, QPoint at, quint64 reading);
    // Keeps the lines read from the part at `at` (page pixels).
    void store(const Key& key, QPoint at, const QList<TextReader::Line>& lines, quint64 reading);

    qsizetype size() const;
    void clear();

    // `lines` moved by `by` pixels.
    static QList<TextReader::Line> moved(QList<TextReader::Line> lines, QPointF by);

private:
    struct Entry {
        QList<TextReader::Line> lines; // relative to the part's top-left
        quint64 lastReading = 0;
    };

    mutable std::mutex m_mutex;
    QHash<Key, Entry> m_entries;
    quint64 m_readings = 0;
};

} // namespace tolvan
