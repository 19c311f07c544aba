#pragma once

#include <QString>
#include <QStringList>

// Removes what speech recognizers invent on silence and noise: the stock
// phrases of video subtitles and sign-offs (Russian and English, the two
// dictation languages) wherever a sentence holds one, and a few short words
// when they make up the whole result. Every recognized text passes through
// strip() before it reaches a note. Pure: no state, no logging.
namespace tolvan::Hallucinations {

// The filtered text, possibly empty (callers treat that as no speech).
QString strip(const QString& text);

// The text cut after each run of sentence terminators (. ! ? …) and the
// whitespace that follows it; joining the pieces gives the text back
// exactly. Works on user-perceived characters.
QStringList sentences(const QString& text);

// Lower case, with punctuation and whitespace trimmed from both ends.
QString normalized(const QString& text);

} // namespace tolvan::Hallucinations
