#include "core/L10n.h"

#include <vector>

namespace tolvan::L10n {

namespace {

// The conversions a placeholder may end with, longest first so "%lld" is
// not read as "%l" followed by "ld".
constexpr const char16_t* conversions[] = {u"lld", u"llu", u"ld", u"lu", u"@", u"d", u"u", u"i"};

// The length of the conversion at `at`, or 0.
qsizetype conversionAt(QStringView text, qsizetype at)
{
    for (const char16_t* c : conversions) {
        const QStringView conversion(c);
        if (text.sliced(at).startsWith(conversion))
            return conversion.size();
    }
    return 0;
}

} // namespace

QString format(const QString& pattern, std::initializer_list<Arg> args)
{
    const std::vector<Arg> values(args);
    const QStringView text(pattern);
    QString out;
    out.reserve(pattern.size() + 16 * qsizetype(values.size()));
    std::size_t next = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        if (text[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // Positional: digits, '$', then a conversion.
        qsizetype j = i + 1;
        std::size_t position = 0;
        while (j < text.size() && text[j].isDigit() && j - i <= 3) {
            position = position * 10 + std::size_t(text[j].digitValue());
            ++j;
        }
        if (j > i + 1 && j < text.size() && text[j] == u'$') {
            const qsizetype length = conversionAt(text, j + 1);
            if (length > 0 && position >= 1 && position <= values.size()) {
                out += values[position - 1].text();
                i = j + 1 + length;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        const qsizetype length = conversionAt(text, i + 1);
        if (length > 0 && next < values.size()) {
            out += values[next++].text();
            i += 1 + length;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace tolvan::L10n
