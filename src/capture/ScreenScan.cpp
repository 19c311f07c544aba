#include "capture/ScreenScan.h"

#include "core/Log.h"
#include "secrets/SecretScanner.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tolvan {

ScreenScan::ScreenScan(QSize imageSize)
    : m_imageSize(imageSize)
{
}

void ScreenScan::wholeScanned(const Captured::SecretScan& scan)
{
    bool nothingNear = false;
    {
        std::lock_guard lock(m_mutex);
        m_whole = scan;
        // The area asked for waits still: the whole reading answers it
        // (its lines came too late, or not at all, when the area was chosen
        // once the reading had passed it).
        nothingNear = m_near && !m_answered && scan && m_cut && !wholeHasTextNear(*m_cut);
    }
    if (nothingNear)
        tellNothingToRead(QStringLiteral("near the area"));
    answer(scan);
}

void ScreenScan::answer(const Captured::SecretScan& scan)
{
    std::shared_ptr<QPromise<Captured::SecretScan>> promise;
    {
        std::lock_guard lock(m_mutex);
        if (!m_near || m_answered)
            return;
        m_answered = true;
        promise = m_near;
    }
    promise->addResult(scan);
    promise->finish();
}

QFuture<Captured::SecretScan> ScreenScan::near(const QRect& cut)
{
    std::optional<bool> nothingNear; // set when the whole reading answers at once
    {
        std::lock_guard lock(m_mutex);
        if (m_near)
            return m_near->future();
        m_near = std::make_shared<QPromise<Captured::SecretScan>>();
        m_near->start();
        m_cut = cut;
        if (m_whole) {
            m_answered = true;
            m_near->addResult(*m_whole);
            m_near->finish();
            nothingNear = *m_whole && !wholeHasTextNear(cut);
        }
    }
    const QFuture<Captured::SecretScan> future = m_near->future();
    if (nothingNear) {
        if (*nothingNear)
            tellNothingToRead(QStringLiteral("near the area"));
        return future;
    }
    m_focus.choose({cut}, reach, [this](QList<TextReader::Line> read) {
        if (read.isEmpty())
            tellNothingToRead(QStringLiteral("near the area"));
        const QList<OCRLine> lines = SecretScanner::ocrLines(std::move(read));
        if (std::any_of(lines.begin(), lines.end(), SecretScanner::mayBeKeyBlockLine))
            return;
        answer(SecretScanner::findings(lines, m_imageSize));
        m_focus.dropRest();
    });
    return future;
}

void ScreenScan::wholeRead(const QList<OCRLine>& lines)
{
    {
        std::lock_guard lock(m_mutex);
        QList<QRectF> rects;
        rects.reserve(lines.size());
        for (const OCRLine& line : lines)
            rects.append(line.rect);
        m_wholeLines = std::move(rects);
    }
    if (lines.isEmpty())
        tellNothingToRead(QStringLiteral("on the screen"));
}

bool ScreenScan::wholeHasTextNear(const QRect& cut) const
{
    // Not known (the lines were not handed over): there may be text.
    if (!m_wholeLines)
        return true;
    if (m_wholeLines->isEmpty())
        return false;
    // The typical height of a line, as the focused reading measures its
    // reach; a line's box is a little taller than its ink, so the reach is
    // a little wider here, never narrower.
    std::vector<double> heights;
    heights.reserve(size_t(m_wholeLines->size()));
    for (const QRectF& r : *m_wholeLines)
        heights.push_back(r.height());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const double h = heights[heights.size() / 2];
    const double sides = reach.sides * h + reach.pixels;
    const QRectF region(QPointF(cut.left() - sides, cut.top() - reach.above * h - reach.pixels),
                        QPointF(cut.right() + 1 + sides, cut.bottom() + 1 + reach.below * h + reach.pixels));
    return std::any_of(m_wholeLines->begin(), m_wholeLines->end(),
                       [&](const QRectF& r) { return r.intersects(region); });
}

void ScreenScan::tellNothingToRead(const QString& where)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_toldNothing, true))
            return;
    }
    Log::write(Log::Level::info, Log::Category::privacy,
               QStringLiteral("nothing to read %1: no text there, so nothing to check for secrets").arg(where));
}

} // namespace tolvan
