#include "capture/ScreenScan.h"

#include "core/Log.h"
#include "secrets/SecretScanner.h"

#include <algorithm>
#include <utility>

namespace tolvan {

ScreenScan::ScreenScan(QSize imageSize)
    : m_imageSize(imageSize)
{
}

void ScreenScan::wholeScanned(const Captured::SecretScan& scan)
{
    {
        std::lock_guard lock(m_mutex);
        m_whole = scan;
    }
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
    {
        std::lock_guard lock(m_mutex);
        if (m_near)
            return m_near->future();
        m_near = std::make_shared<QPromise<Captured::SecretScan>>();
        m_near->start();
        if (m_whole) {
            m_answered = true;
            m_near->addResult(*m_whole);
            m_near->finish();
            return m_near->future();
        }
    }
    const QFuture<Captured::SecretScan> future = m_near->future();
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

void ScreenScan::nothingOnScreen()
{
    tellNothingToRead(QStringLiteral("on the screen"));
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
