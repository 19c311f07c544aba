#include "capture/ShotStatus.h"

#include "core/Log.h"
#include "core/Toast.h"

#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tolvan {

namespace {

// Hands the memory a finished capture freed back to the system. glibc keeps
// freed space for reuse: after a shot of a 4K screen the heap holds the room
// of many mid-sized blocks (scaled areas, encoder buffers, the overview's
// parts, the overlay's drawing), some twenty megabytes that the idle
// program would otherwise keep.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

void ShotStatus::setCapturing(bool capturing)
{
    if (m_isCapturing == capturing)
        return;
    m_isCapturing = capturing;
    emit isCapturingChanged();
    // From the event loop: by then the continuations of the capture have
    // unwound and released its pictures. On a pool thread, not here: the
    // trim walks the free room of every arena (the reading's threads keep
    // arenas of their own), and a trigger pressed right after a shot would
    // wait behind it before its overlay could show.
    if (!capturing)
        QTimer::singleShot(0, this, [] { QThreadPool::globalInstance()->start(giveBackFreedMemory); });
}

void ShotStatus::setLastError(const std::optional<QString>& error)
{
    const std::optional<QString> before = m_lastError;
    m_lastError = error;
    // Only a new text is shown: the same failure twice in a row shows once.
    if (error && error != before)
        Toast::show(*error, toastSeconds);
    if (before != error)
        emit lastErrorChanged();
}

void ShotStatus::setLastResult(const std::optional<Saved>& result)
{
    m_lastResult = result;
    emit lastResultChanged();
}

void ShotStatus::reportFailure(const Failure& failure)
{
    Log::write(Log::Level::error, Log::Category::capture, QStringLiteral("failed: ") + failure.logText);
    setLastError(failure.message);
}

} // namespace tolvan
