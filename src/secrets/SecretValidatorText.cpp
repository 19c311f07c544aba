// Character classes, pieces and entropy of the value validator.
#include "secrets/SecretValidatorText.h"

#include "secrets/CompiledPattern.h"
#include "secrets/SecretValidator.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvan::SecretValidator {

namespace text {

QStringView view(std::u16string_view s)
{
    return QStringView(s.data(), qsizetype(s.size()));
}


QString fold(QString s)
{
    for (QChar& c : s) {
        if (c == u'1' || c == u'i')
            c = u'l';
        else if (c == u'0')
            c = u'o';
    }
    return s;
}

bool found(const CompiledPattern& pattern, QStringView s)
{
    // Only a view holding a lone surrogate is copied without it; any other view is matched as it
    // stands.
    if (CompiledPattern::hasLoneSurrogate(s))
        return pattern.matchesIn(CompiledPattern::withoutLoneSurrogates(s));
    return pattern.matchesIn(s);
}

QStringView trimmed(QStringView s, std::u16string_view chars)
{
    // Each end is stripped unit by unit while its unit is in chars; a view made only of such units
    // comes back empty.
    const auto strip = [chars](QChar c) { return chars.find(c.unicode()) != std::u16string_view::npos; };
    while (!s.isEmpty() && strip(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && strip(s.back()))
        s.chop(1);
    return s;
}

bool isAsciiLetter(char16_t u)
{
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isAsciiDigit(char16_t u)
{
    return u >= u'0' && u <= u'9';
}

bool isHexDigit(QStringView c)
{
    // A surrogate pair or a grapheme of several units is never a hex digit here, since only a
    // single unit is tested.
    if (c.size() != 1)
        return false;
    const char16_t u = c[0].unicode();
    return isAsciiDigit(u) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')
           || (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
}

bool isOneOf(QStringView c, std::u16string_view set)
{
    return c.size() == 1 && set.find(c[0].unicode()) != std::u16string_view::npos;
}

bool allMask(const Graphemes& g)
{
    // An empty value is not counted as masked.
    if (g.size() == 0)
        return false;
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!isOneOf(g.at(i), maskCharacters))
            return false;
    return true;
}

bool hasNumber(const Graphemes& g)
{
    for (qsizetype i = 0; i < g.size(); ++i)
        if (g.isNumber(i))
            return true;
    return false;
}

bool startsWithAny(QStringView s, std::u16string_view chars)
{
    return !s.isEmpty() && chars.find(s.front().unicode()) != std::u16string_view::npos;
}


// Letters and numbers only.
QString lettersAndNumbers(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A surrogate pair is tested as one code point and kept whole; an unpaired surrogate is
        // tested on its own and so dropped.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            if (QChar::isLetterOrNumber(cp))
                out.append(s.sliced(i, 2));
            ++i;
        } else if (c.isLetterOrNumber()) {
            out.append(c);
        }
    }
    return out;
}

bool allLetters(QStringView piece)
{
    const Graphemes g(piece);
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!g.isLetter(i))
            return false;
    // An empty piece is not all letters; allNumbers below has the same rule.
    return g.size() > 0;
}

bool allNumbers(QStringView piece)
{
    const Graphemes g(piece);
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!g.isNumber(i))
            return false;
    return g.size() > 0;
}

QList<QStringView> pieces(QStringView s, std::u16string_view separators)
{
    QList<QStringView> out;
    qsizetype start = 0;
    // Running i to s.size() treats the end as one more separator, so the last piece is emitted;
    // s[i] is not read then. For "a--b" with separator "-", this yields "a" and "b".
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i].unicode()) != std::u16string_view::npos) {
            if (i > start)
                out << s.sliced(start, i - start);
            start = i + 1;
        }
    }
    return out;
}

// Shannon entropy in bits per character over graphemes: "aabb" gives 1.0, "abcd" gives 2.0, a
// single repeated character 0.
double entropyOf(const Graphemes& g)
{
    const qsizetype n = g.size();
    if (n == 0)
        return 0;
    double sum = 0;
    const auto add = [&sum, n](qsizetype count) {
        const double p = double(count) / double(n);
        sum -= p * std::log2(p);
    };
    if (g.isSimple()) {
        // The fast path counts graphemes in a table indexed by their first unit, which must lie
        // below 0x300.
        std::array<qsizetype, 0x300> counts{};
        for (qsizetype i = 0; i < n; ++i)
            ++counts[g.at(i)[0].unicode()];
        for (qsizetype c : counts)
            if (c)
                add(c);
    } else {
        // Otherwise each distinct grapheme text is a key of its own.
        QHash<QStringView, qsizetype> counts;
        for (qsizetype i = 0; i < n; ++i)
            ++counts[g.at(i)];
        for (qsizetype c : std::as_const(counts))
            add(c);
    }
    return sum;
}

// The last `count` characters of `text`. Only the last 400 units are looked
// at, so a line of stacked combining marks cannot make this slow; such a
// tail holds no context word anyway.
QStringView lastCharacters(QStringView text, qsizetype count)
{
    QStringView tail = text.size() > 400 ? text.last(400) : text;
    // Cutting at 400 units can split a surrogate pair; its orphaned low half is dropped.
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail = tail.sliced(1);
    const Graphemes g(tail);
    if (g.size() <= count)
        return tail;
    // With 10 characters in the tail and count 3, the view starts at the offset of character 7.
    return tail.sliced(g.offset(g.size() - count));
}

} // namespace text

double entropy(QStringView s)
{
    // Counting over graphemes makes a base letter with its combining marks one symbol.
    return text::entropyOf(Graphemes(s));
}

} // namespace tolvan::SecretValidator
