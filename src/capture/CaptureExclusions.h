#pragma once

#include <QSet>
#include <QtGlobal>

// The program's own windows that no capture may show: its panels (the toast,
// the island, the note bar, the pinned frame …) add their native window id
// while they are shown and remove it when they are hidden. Main thread only.
namespace tolvan::CaptureExclusions {

// The window ids (QWindow::winId()) left out of captures; empty at launch.
QSet<quint64>& windowNumbers();

} // namespace tolvan::CaptureExclusions
