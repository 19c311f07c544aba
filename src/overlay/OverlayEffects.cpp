/*
 * Combines the requests several steps of one overlay input make, so the widget acts on them once,
 * and writes their log lines.
 */
#include "overlay/OverlayEffects.h"

#include "core/Log.h"

namespace tolvan {

void OverlayEffects::writeLog() const
{
    for (const QString& line : logLines)
        Log::write(Log::Level::info, Log::Category::capture, line);
}

void OverlayEffects::merge(const OverlayEffects& later)
{
    // A later finish, choice or value replaces an earlier one only when set, so a step that asks
    // nothing keeps what came before.
    if (later.finish)
        finish = later.finish;
    used = used || later.used;
    activity = activity || later.activity;
    selectionBegan = selectionBegan || later.selectionBegan;
    if (later.areaChosen)
        areaChosen = later.areaChosen;
    if (later.userEdit)
        userEdit = later.userEdit;
    logLines << later.logLines;
    // The dirty rect stays empty only when both are empty; otherwise it covers both.
    if (!later.dirty.isEmpty())
        dirty = dirty.isEmpty() ? later.dirty : dirty.united(later.dirty);
    if (later.cursor)
        cursor = later.cursor;
    if (later.probe)
        probe = later.probe;
    dropProbe = dropProbe || later.dropProbe;
}

} // namespace tolvan
