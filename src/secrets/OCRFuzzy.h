#pragma once

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringView>

// Turns a vendor's token prefix into a pattern fragment that also matches the
// look-alikes text recognition confuses it with (0 and O, 1 and l, 5 and S …).
// Only prefixes are widened this way; token bodies match as written.
namespace tolvan::OCRFuzzy {

// Character → bracket class of its look-alike group ("[1lIi|!\]\[]" …),
// built once; 34 keys.
const QHash<QChar, QString>& table();

// The fragment for `prefix`: a look-alike class for each key of the table,
// "[_\-]" for "_" or "-" unless `strictSeparators`, every other character
// escaped so it matches only itself.
QString prefix(QStringView prefix, bool strictSeparators);

} // namespace tolvan::OCRFuzzy
