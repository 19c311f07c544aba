#pragma once

#include <QString>

// Paths written inside texts: window titles that show a file, clipboard text
// that lists saved images.
namespace tolvan::PathText {

// The text with every occurrence of the folder path `from` written as `to`
// (case-sensitive), but only where the path ends there: followed by "/", the
// end of the text, or a character that cannot continue a file name (anything
// but a letter, a digit, ".", "-" and "_"). So "/home/bob" is not found in
// "/home/bobby", nor "…/2025-01-01_1200" in "…/2025-01-01_1200-2". A
// trailing "/" of either path is left off first. An empty `from`, or the root
// folder, would match everywhere: the text comes back unchanged.
QString replaced(const QString& text, const QString& from, const QString& to);

} // namespace tolvan::PathText
