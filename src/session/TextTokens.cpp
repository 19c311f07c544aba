#include "session/TextTokens.h"

#include <unicode/uchar.h>

#include <QSet>

#include <cmath>
#include <limits>

namespace tolvan::TextTokens {

Rates rates(Agent agent)
{
    switch (agent) {
    case Agent::claudeCode:
    case Agent::other:
    case Agent::chat: return {1.9, 4.0, 1.2, 1.5};
    case Agent::codex: return {3.1, 4.1, 1.2, 1.5};
    case Agent::antigravity: return {3.1, 4.2, 1.0, 1.2};
    }
    return {};
}

namespace {
enum class CharClass { space, cyrillic, latin, digit, symbol };

CharClass classify(char32_t c)
{
    if (c < 0x80) {
        if (c == ' ' || (c >= 0x09 && c <= 0x0D))
            return CharClass::space;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return CharClass::latin;
        if (c >= '0' && c <= '9')
            return CharClass::digit;
        return CharClass::symbol;
    }
    // The Cyrillic block holds neither white space nor anything priced otherwise.
    if (c >= 0x0400 && c <= 0x04FF)
        return CharClass::cyrillic;
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE))
        return CharClass::space;
    // ICU's Alphabetic, unlike QChar::isLetter, includes vowel signs,
    // letter numbers and circled letters.
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC))
        return CharClass::cyrillic;
    return CharClass::symbol;
}

int roundedUp(double sum)
{
    const double up = std::ceil(sum);
    if (!(up > 0)) // also NaN, from a rate that is no number
        return 0;
    if (up >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(up);
}
} // namespace

int estimate(const QString& text, const Rates& rates)
{
    if (text.isEmpty())
        return 0;
    const double perCyrillic = 1.0 / rates.cyrillic;
    const double perLatin = 1.0 / rates.latin;
    const double perDigit = 1.0 / rates.digit;
    const double perSymbol = 1.0 / rates.symbol;

    double sum = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        // A surrogate pair is one code point; a lone surrogate stays one symbol.
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        switch (classify(c)) {
        case CharClass::space: break;
        case CharClass::cyrillic: sum += perCyrillic; break;
        case CharClass::latin: sum += perLatin; break;
        case CharClass::digit: sum += perDigit; break;
        case CharClass::symbol: sum += perSymbol; break;
        }
    }
    return roundedUp(sum);
}

int underPicture(const QList<FrameWord>& words, const QRectF& rect, const Rates& rates)
{
    // QRectF::contains counts the maximum edges as inside; a centre on them
    // belongs to the neighbouring area, so the test is half-open.
    const QRectF area = rect.normalized();
    QString joined;
    QSet<int> rows;
    for (const FrameWord& word : words) {
        const QPointF centre = word.box.center();
        if (centre.x() >= area.left() && centre.x() < area.right() && centre.y() >= area.top()
            && centre.y() < area.bottom()) {
            joined += word.text;
            joined += QLatin1Char(' ');
            rows.insert(word.row);
        }
    }
    if (rows.isEmpty())
        return 0;
    const qint64 total = qint64(estimate(joined, rates)) + rows.size() + 23;
    return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

} // namespace tolvan::TextTokens
