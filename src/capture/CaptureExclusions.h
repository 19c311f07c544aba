#pragma once

#include <QSet>
#include <QtGlobal>

#include <functional>

// The program's own windows that no capture may show: its panels (the toast,
// the island, the note bar, the pinned frame …) add their native window id
// while they are shown and remove it when they are hidden. A panel adds its
// id before its window is mapped where it can: what lies below it is then
// made ready for a freeze (see setWatcher()) before the panel covers it.
// Main thread only.
namespace tolvan::CaptureExclusions {

class Windows {
public:
    void insert(quint64 window);
    void remove(quint64 window) { m_windows.remove(window); }
    bool contains(quint64 window) const { return m_windows.contains(window); }
    bool isEmpty() const { return m_windows.isEmpty(); }
    const QSet<quint64>& ids() const { return m_windows; }
    operator const QSet<quint64>&() const { return m_windows; }

private:
    QSet<quint64> m_windows;
};

// The window ids (QWindow::winId()) left out of captures; empty at launch.
Windows& windowNumbers();

// Called with each window added, at once (the capture backend makes ready
// what lies below it); none by default. Returns the watcher it replaced.
std::function<void(quint64)> setWatcher(std::function<void(quint64)> watcher);

} // namespace tolvan::CaptureExclusions
