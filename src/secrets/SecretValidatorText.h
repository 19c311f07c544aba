#pragma once

// Character classes, pieces and entropy shared by the value validator and
// the look-alike tests. Internal to the secret step.

#include "foundation/Graphemes.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <string_view>

namespace tolvan {
class CompiledPattern;
}

namespace tolvan::SecretValidator::text {

// A value made only of these is masked or dotted out, never a secret.
inline constexpr std::u16string_view maskCharacters = u"*\u2022\u00B7xX.-_#?";

QStringView view(std::u16string_view s);
// Lower-cased look-alikes compare equal: 1 and i become l, 0 becomes o.
QString fold(QString s);
// Patterns need valid UTF-16; callers may hand in anything.
bool found(const CompiledPattern& pattern, QStringView s);
QStringView trimmed(QStringView s, std::u16string_view chars);

bool isAsciiLetter(char16_t u);
bool isAsciiDigit(char16_t u);
// 0-9, a-f, A-F and their full-width forms; one unit.
bool isHexDigit(QStringView c);
bool isOneOf(QStringView c, std::u16string_view set);
bool startsWithAny(QStringView s, std::u16string_view chars);

bool allMask(const Graphemes& g);
bool hasNumber(const Graphemes& g);
bool allLetters(QStringView piece);
bool allNumbers(QStringView piece);
// Letters and numbers only.
QString lettersAndNumbers(QStringView s);
// The pieces between any of the separators, empty ones dropped.
QList<QStringView> pieces(QStringView s, std::u16string_view separators);

double entropyOf(const Graphemes& g);
// The last `count` characters of `text`.
QStringView lastCharacters(QStringView text, qsizetype count);

} // namespace tolvan::SecretValidator::text
