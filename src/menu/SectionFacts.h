#pragma once

#include "core/ModifierKey.h"
#include "session/Session.h"
#include "session/SessionEntry.h"
#include "session/TextTokens.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the menu's session, draft, capture and recipient sections show, as
// pure functions of the stored values: one place for the counting rules the
// cards share and for the texts that hold numbers or keys.
namespace tolvan::SectionFacts {

// --- Sessions and drafts

// The entries that are shots: every entry but overview images, in stored order.
QList<SessionEntry> shots(const Session& session);
// Shots with a note that is not empty (spaces count), plus the text notes.
qint64 notes(const Session& session);
// The last `count` shots, oldest of them first.
QList<SessionEntry> lastShots(const Session& session, qsizetype count = 3);
// The image file of an entry inside its session folder; empty (the
// thumbnail's placeholder) for a name that is not a bare file name or for a
// symbolic link, so a session record cannot point the menu at files elsewhere.
QString imagePath(const QString& sessionDir, const SessionEntry& entry);

// Two projects are the same when both are absent or both name the same folder.
bool sameProject(const std::optional<QString>& a, const std::optional<QString>& b);
// The recent projects a session can move to: all but its own project.
QStringList moveTargets(const QStringList& recents, const std::optional<QString>& sessionProject);
// A folder's last path component, as it is.
QString folderName(const QString& path);

// "5 screenshots · 3 notes".
QString shotsAndNotes(qint64 shots, qint64 notes);
// The command that makes the agent read the session.
QString readCommand(const QString& agentRaw);
// The token estimate of the bundled instructions the agent reads once; the
// template is read once per process.
qint64 instructionsTokens(const TextTokens::Rates& rates);
// "5 screenshots · ≈1200 tokens · 3 notes" (`priced`: the token price of the
// series with its instructions) or "… · 1200 tokens · …" (the sum of the
// entries' tokens).
QString countsLine(const Session& session, bool priced, const TextTokens::Rates& rates);

// --- The capture button and the quick actions

// The capture card's second line.
QString captureHint(bool pinned, bool clickTakesWindow, ModifierKey trigger);
// The note key as shown in the Note tile's tooltip; none when it is off.
// A stored value that names no choice shows the default key.
std::optional<QString> noteKeyText(const QString& noteHotKeyRaw);

// --- Recipients and edits

enum class RecipientForm { list, add, menu };
RecipientForm recipientForm(qsizetype recipients, bool hasCurrent);
// The fingerprint of a base64url Ed25519 key; empty when it does not decode.
QString keyFingerprint(const QString& signKey);

} // namespace tolvan::SectionFacts
