#include "platform/TesseractLineCache.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

namespace tolvan {

TesseractLineCache::Key TesseractLineCache::keyOf(const QImage& grey, const QRect& rect, bool block, int lineHeight)
{
    // Ink at a pixel is decided with its neighbours above, below and to the
    // left, and the page's edge repeats its last row: so the part is taken
    // with a pixel around it, and where the page's edge cut that off is
    // part of the key too.
    const QRect around = rect.adjusted(-1, -1, 1, 1).intersected(grey.rect());
    const qint32 shape[] = {rect.width(),
                            rect.height(),
                            rect.left() - around.left(),
                            rect.top() - around.top(),
                            around.right() - rect.right(),
                            around.bottom() - rect.bottom(),
                            block ? 1 : 0,
                            lineHeight};
    // A cryptographic digest: two parts that differ never share their lines.
    QCryptographicHash hash(QCryptographicHash::Blake2b_160);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(shape), sizeof shape));
    for (int y = around.top(); y <= around.bottom(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(grey.constScanLine(y)) + around.left(),
                                    around.width()));
    return hash.result();
}

quint64 TesseractLineCache::begin()
{
    std::lock_guard lock(m_mutex);
    return ++m_readings;
}

void TesseractLineCache::end()
{
    std::lock_guard lock(m_mutex);
    const quint64 oldest = m_readings >= quint64(keptReadings) ? m_readings - keptReadings + 1 : 0;
    m_entries.removeIf([&](const auto& it) { return it.value().lastReading < oldest; });
    if (m_entries.size() <= maxEntries)
        return;
    // Too many: the oldest readings' entries go until the rest fit.
    std::vector<quint64> ages;
    ages.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        ages.push_back(it.value().lastReading);
    const size_t drop = size_t(m_entries.size() - maxEntries);
    std::nth_element(ages.begin(), ages.begin() + qsizetype(drop), ages.end());
    const quint64 keepFrom = ages[drop];
    m_entries.removeIf([&](const auto& it) { return it.value().lastReading < keepFrom; });
}

std::optional<QList<TextReader::Line>> TesseractLineCache::find(const Key& key, QPoint at, quint64 reading)
{
    std::unique_lock lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    it->lastReading = std::max(it->lastReading, reading);
    QList<TextReader::Line> lines = it->lines;
    lock.unlock();
    return moved(std::move(lines), QPointF(at));
}

void TesseractLineCache::store(const Key& key, QPoint at, const QList<TextReader::Line>& lines, quint64 reading)
{
    QList<TextReader::Line> own = moved(lines, -QPointF(at));
    std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[key];
    entry.lines = std::move(own);
    entry.lastReading = std::max(entry.lastReading, reading);
}

qsizetype TesseractLineCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void TesseractLineCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

QList<TextReader::Line> TesseractLineCache::moved(QList<TextReader::Line> lines, QPointF by)
{
    if (by.isNull())
        return lines;
    for (TextReader::Line& line : lines) {
        line.rect.translate(by);
        for (TextReader::Word& word : line.words)
            word.rect.translate(by);
    }
    return lines;
}

} // namespace tolvan
