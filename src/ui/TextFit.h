#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Fitting of a label's text into a given width and number of lines.
namespace tolvan::TextFit {

// A value shown on one line: line and paragraph breaks and tabs become
// spaces, so a name from elsewhere cannot stretch a row.
QString oneLine(const QString& text);

// `text` as at most `lines` lines of at most `width` pixels: wrapped at
// word breaks, and when it needs more, shortened in the middle ("…"). Line
// breaks in the text count as spaces; the result reads left to right as a
// whole, whatever direction marks the text holds.
QStringList lines(const QString& text, const QFont& font, int width, int lines);

} // namespace tolvan::TextFit
