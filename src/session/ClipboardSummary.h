#pragma once

#include "session/SessionStore.h"

#include <QList>
#include <QString>

// The text put on the clipboard for a shot of several images or with notes:
// it lists the saved files with their notes, for pasting into an agent. Like
// session.md it is read by the agent, so it is fixed English.
namespace tolvan::ClipboardSummary {

// One lead line, then per image, in the given order, "Overview, areas framed
// and numbered: <path>" or "Area N: <path>" (the bare path without an area
// number) and "Note: <note>" when the note is not empty; joined by "\n".
QString text(const QList<SessionStore::Saved>& saved);

} // namespace tolvan::ClipboardSummary
