#include "capture/CaptureExclusions.h"

#include <utility>

namespace tolvan::CaptureExclusions {

namespace {

std::function<void(quint64)>& watcherOfAdded()
{
    static std::function<void(quint64)> watcher;
    return watcher;
}

} // namespace

void Windows::insert(quint64 window)
{
    const bool added = !m_windows.contains(window);
    m_windows.insert(window);
    if (added && watcherOfAdded())
        watcherOfAdded()(window);
}

Windows& windowNumbers()
{
    static Windows numbers;
    return numbers;
}

std::function<void(quint64)> setWatcher(std::function<void(quint64)> watcher)
{
    return std::exchange(watcherOfAdded(), std::move(watcher));
}

} // namespace tolvan::CaptureExclusions
