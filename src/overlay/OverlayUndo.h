#pragma once

#include "capture/SelectionOverlay.h"

#include <QList>

namespace tolvan {

// Snapshots of all areas (with their notes, marks and covers) taken before
// each change, newest last, at most 50. There is no redo.
class OverlayUndo {
public:
    using Snapshot = QList<SelectedRegion>;

    // Keeps the snapshot, dropping the oldest beyond 50.
    void push(const Snapshot& snapshot);

    bool isEmpty() const { return m_stack.isEmpty(); }
    qsizetype size() const { return m_stack.size(); }

    // The areas as they were before the newest change, with the notes typed
    // since kept for every area that comes back; the snapshot is used up.
    // Refused (none, nothing changes) when it would drop an area whose note
    // holds more than white space, or when there is nothing to undo.
    std::optional<Snapshot> undo(const Snapshot& current);

private:
    QList<Snapshot> m_stack;
};

} // namespace tolvan
