#include "overlay/OverlayModel.h"

#include "overlay/OverlayMetrics.h"

#include <algorithm>

// The keyboard, tool choice, undo, deleting areas and notes of the overlay
// model; the pointer lives in OverlayModel.cpp.
namespace tolvan {

namespace {
using CloseReason = SelectionOverlay::CloseReason;

// Spoken text goes after the note it had with one space between.
QString joined(const QString& base, const QString& spoken)
{
    if (base.isEmpty())
        return spoken;
    return base.endsWith(u' ') ? base + spoken : base + u' ' + spoken;
}
} // namespace

// ---- Keys, tools, areas.

OverlayEffects OverlayModel::key(int key, Qt::KeyboardModifiers modifiers, Time now)
{
    OverlayEffects effects;
    // Ctrl with no other modifier (not even the keypad's) for undo and tools,
    // so Ctrl+Shift+Z and the like go on to the focused control.
    if (modifiers == Qt::ControlModifier) {
        if (key == Qt::Key_Z)
            effects = undoLastMark();
        else if (key >= Qt::Key_1 && key <= Qt::Key_9)
            effects = chooseToolByKey(key - Qt::Key_1, now); // unused beyond the tools
        effects.activity = true;
        if (effects.used)
            return effects;
    }
    effects.activity = true;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        effects.used = true;
        if (!m_regions.isEmpty())
            effects.finish = OverlayEffects::Finish{regionsForCommit(), CloseReason::committed};
        break;
    case Qt::Key_Tab:
        effects.used = true;
        if (!m_regions.isEmpty()) {
            const int next = m_active && validRegion(*m_active) ? (*m_active + 1) % int(m_regions.size()) : 0;
            activate(next, effects);
        }
        break;
    case Qt::Key_Backspace:
        if (modifiers.testFlag(Qt::ControlModifier)) {
            const OverlayEffects deleted = deleteActive();
            effects.dirty = deleted.dirty;
            effects.used = true;
        }
        break;
    case Qt::Key_Escape:
        effects.used = true;
        effects.finish = OverlayEffects::Finish{{}, CloseReason::escape};
        break;
    default: break;
    }
    return effects;
}

OverlayEffects OverlayModel::chooseToolByKey(int index, Time now)
{
    OverlayEffects effects;
    const std::optional<MarkTool> tool = markToolAt(index);
    if (!toolStripRect() || !tool)
        return effects;
    const bool sticky = m_lastToolKey && m_lastToolKey->first == *tool
                        && now - m_lastToolKey->second < OverlayMetrics::stickyKeyWindow;
    m_lastToolKey = std::pair{*tool, now};
    effects = chooseTool(*tool, sticky);
    effects.activity = true;
    return effects;
}

OverlayEffects OverlayModel::chooseTool(MarkTool tool, bool sticky)
{
    OverlayEffects effects;
    effects.used = true;
    m_tool = tool;
    m_elementHover.reset();
    m_hoverChain.reset();
    m_scrollStep = 0;
    m_toolIsSticky = sticky && tool != MarkTool::point;
    effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::undoLastMark()
{
    OverlayEffects effects;
    // While the button is down a gesture is half made: its snapshot and the
    // indices it works on must stay as they were at the press.
    if (!m_multiRegion || m_press)
        return effects;
    const std::optional<QUuid> activeID =
        m_active && validRegion(*m_active) ? std::optional(m_regions[*m_active].id) : std::nullopt;
    std::optional<OverlayUndo::Snapshot> restored = m_undo.undo(m_regions);
    if (!restored)
        return effects;
    effects.used = true;
    m_active.reset();
    m_regions = *restored;
    std::optional<int> again;
    for (int i = 0; i < m_regions.size(); ++i) {
        if (activeID && m_regions[i].id == *activeID)
            again = i;
    }
    if (again)
        chooseInto(*again, effects);
    else if (!m_regions.isEmpty())
        chooseInto(int(m_regions.size()) - 1, effects);
    else
        m_noteCardShown = false;
    effects.logLines << QStringLiteral("undo: %1 area(s) as before").arg(m_regions.size());
    OverlayEffects hover;
    refreshWindowHover(hover);
    effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::choose(int index)
{
    OverlayEffects effects;
    chooseInto(index, effects);
    return effects;
}

OverlayEffects OverlayModel::deleteActive()
{
    OverlayEffects effects;
    if (m_press || !m_active || !validRegion(*m_active))
        return effects;
    const int removed = *m_active;
    pushUndo();
    m_regions.removeAt(removed);
    m_active.reset();
    m_noteCardShown = false;
    if (!m_regions.isEmpty())
        activate(std::min(int(m_regions.size()) - 1, removed), effects);
    OverlayEffects hover;
    refreshWindowHover(hover);
    effects.dirty = full();
    return effects;
}

// ---- Notes and dictation.

OverlayEffects OverlayModel::noteEdited(const QString& text)
{
    OverlayEffects effects;
    if (!m_active || !validRegion(*m_active))
        return effects;
    SelectedRegion& area = m_regions[*m_active];
    area.note = text;
    // Typing over spoken text starts the area's speech afresh after it.
    if (m_dictations.remove(area.id) > 0)
        effects.userEdit = area.id;
    m_pendingLength = 0;
    effects.activity = true;
    effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::replaceNote(int index, const QString& note)
{
    OverlayEffects effects;
    if (!validRegion(index))
        return effects;
    m_regions[index].note = note;
    effects.dirty = full();
    return effects;
}

OverlayEffects OverlayModel::applyDictation(const QString& text, int chunk, const std::optional<QUuid>& area)
{
    OverlayEffects effects;
    const QString spokenChunk = text.trimmed();
    if (spokenChunk.isEmpty() || !area)
        return effects;
    int index = -1;
    for (int i = 0; i < m_regions.size(); ++i) {
        if (m_regions[i].id == *area)
            index = i;
    }
    if (index < 0)
        return effects;
    auto entry = m_dictations.find(*area);
    if (entry == m_dictations.end())
        entry = m_dictations.insert(*area, AreaDictation{m_regions[index].note, {}});
    entry->chunks.insert(chunk, spokenChunk);
    const QString spoken = QStringList(entry->chunks.values()).join(u' ');
    m_pendingLength = entry->chunks.lastKey() == chunk ? int(spokenChunk.size()) : 0;
    return replaceNote(index, joined(entry->base, spoken));
}

} // namespace tolvan
