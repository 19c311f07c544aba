#pragma once

#include <QStringList>

namespace tolvan {
class Clock;
class Preferences;
class Trash;
} // namespace tolvan

// Moves the session folders and accepted-edits folders the agent has read
// to the Trash once their read mark is old enough. It scans every recent
// project (.screenshots, .feedback, .userfeedback) and the save folder;
// review drafts are never touched. No state between runs; main thread.
namespace tolvan::SessionCleanup {

// Moves every folder of ours whose ".read" is at least `days` days old (0:
// every read folder whose mark is not dated in the future) and that the mark
// still covers to `trash`; returns how many went. The program passes the
// shared settings, the wall clock and the user's Trash.
qint64 run(qint64 days, const Preferences& prefs, const Clock& clock, const Trash& trash);

// The folders scanned, in scan order.
QStringList roots(const Preferences& prefs);

} // namespace tolvan::SessionCleanup
