#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Maps characters that text recognition returns in place of ASCII ones
// (Cyrillic and Greek letters that look Latin, typographic dashes and quotes,
// a bar for a lower-case L, a pound sign for an F) to the ASCII characters they look like.
namespace tolvan::OCRNormalizer {

// The ASCII stand-in of a look-alike unit, or nothing when c is not a key.
std::optional<QChar> lookup(QChar c);

// Every character that is a key of the table replaced by its value. Keys
// and values are single UTF-16 units, so the length is kept; a key that
// forms one character with a following combining mark is another character
// and stays.
QString normalize(QStringView text);

// True for a word of Latin letters spoiled by look-alikes: at least one ASCII
// letter, at least one look-alike letter and no other letter.
bool isLatinWithLookalikes(QStringView word);

} // namespace tolvan::OCRNormalizer
