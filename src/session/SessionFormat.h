#pragma once

#include "session/Session.h"
#include "session/TextTokens.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// session.md, the file the coding agent reads: every image of a session
// with what the agent needs to understand it, and the notes written without
// a screenshot in the order they belong. The text is for the agent, so it is
// fixed English and never translated; dates use the C locale and the local
// time zone. Pure functions, callable from any thread.
namespace tolvan::SessionFormat {

// The whole session.md.
QString render(const Session& session);

// The feedback.md of a review package: the same body under a header naming
// the sender, an optional label and an optional general comment; no token
// total.
QString renderFeedback(const Session& session, const QString& from, const std::optional<QString>& label,
                       const std::optional<QString>& comment);

// The fixed part of one image's section: everything but the user's note,
// the read text and the text notes. `among` (the session's entries) numbers
// an overview's frames; callers that price a single area pass none.
QString serviceText(const SessionEntry& entry, const QList<SessionEntry>& among);

// The price of a series: the image tokens of all entries, the text
// estimate of the whole session.md and the given instructions tokens.
qint64 seriesPrice(const Session& session, const TextTokens::Rates& rates, qint64 instructions);

// The read text of an image in a fenced block that no backtick run inside
// the text can close.
QString textBlock(const QString& text);

// "Firefox · Cart · 1568×980 @2x", backticks turned into apostrophes so the
// line can sit between backticks.
QString contextLine(const SessionEntry& entry);

// "Hidden on the image: …"; none when the entry hid no secret.
std::optional<QString> hiddenLine(const SessionEntry& entry);

// "1 (box 120×40 at 30,20)".
QString markDescription(const MarkShape& shape);

// "yyyy-MM-dd HH:mm" in local time, the date of the headers.
QString headerDate(const QDateTime& time);

} // namespace tolvan::SessionFormat
