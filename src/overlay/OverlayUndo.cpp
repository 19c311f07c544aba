/*
 * A bounded stack of snapshots of all areas supports undo. push appends and drops the oldest
 * entries beyond OverlayMetrics::undoDepth. undo restores the newest snapshot but keeps the notes
 * typed since. It refuses when a current area with a non-blank note would vanish.
 */
#include "overlay/OverlayUndo.h"

#include "overlay/OverlayMetrics.h"

#include <QHash>
#include <QSet>

namespace tolvan {

void OverlayUndo::push(const Snapshot& snapshot)
{
    m_stack.append(snapshot);
    while (m_stack.size() > OverlayMetrics::undoDepth)
        m_stack.removeFirst();
}

std::optional<OverlayUndo::Snapshot> OverlayUndo::undo(const Snapshot& current)
{
    if (m_stack.isEmpty())
        return std::nullopt;
    // A copy: the stack is popped only after the check passes, so a refused undo leaves it
    // unchanged.
    Snapshot restored = m_stack.back();
    QHash<QUuid, QString> notes;
    for (const SelectedRegion& region : current)
        notes.insert(region.id, region.note);
    QSet<QUuid> kept;
    for (const SelectedRegion& region : restored)
        kept.insert(region.id);
    for (const SelectedRegion& region : current) {
        if (!kept.contains(region.id) && !region.note.trimmed().isEmpty())
            return std::nullopt; // a typed note is never thrown away
    }
    m_stack.removeLast();
    // Matched by id, the current note overwrites the snapshot's note.
    for (SelectedRegion& region : restored) {
        const auto note = notes.constFind(region.id);
        if (note != notes.constEnd())
            region.note = *note;
    }
    return restored;
}

} // namespace tolvan
