#include "secrets/OCRNormalizer.h"

#include "foundation/Graphemes.h"

#include <QTextBoundaryFinder>

#include <array>
#include <memory>
#include <string_view>

namespace tolvan::OCRNormalizer {

namespace {

struct Row {
    std::u16string_view from;
    std::u16string_view to;
};

// Each look-alike maps to the ASCII character at the same position.
constexpr std::array<Row, 14> rows{{
    // Cyrillic capitals А В Е К М Н О Р С Т Х У and small а е о р с х у
    {u"\u0410\u0412\u0415\u041A\u041C\u041D\u041E\u0420\u0421\u0422\u0425\u0423"
     u"\u0430\u0435\u043E\u0440\u0441\u0445\u0443",
     u"ABEKMHOPCTXYaeopcxy"},
    // Cyrillic і ј ѕ І Ј Ѕ
    {u"\u0456\u0458\u0455\u0406\u0408\u0405", u"ijsIJS"},
    // Cyrillic З з read as the digit three
    {u"\u0417\u0437", u"33"},
    // Greek capitals Α Β Ε Ζ Η Ι Κ Μ Ν Ο Ρ Τ Υ Χ
    {u"\u0391\u0392\u0395\u0396\u0397\u0399\u039A\u039C\u039D\u039F\u03A1\u03A4\u03A5\u03A7", u"ABEZHIKMNOPTYX"},
    // Greek small ο ι ν υ
    {u"\u03BF\u03B9\u03BD\u03C5", u"oiny"},
    // em dash, en dash, non-breaking hyphen, figure dash, minus sign
    {u"\u2014\u2013\u2011\u2012\u2212", u"-----"},
    // multiplication sign
    {u"\u00D7", u"x"},
    // vertical bar read as a lower-case L
    {u"|", u"l"},
    // O with stroke read as zero
    {u"\u00D8\u00F8", u"00"},
    // Cyrillic б, Latin ł, Cyrillic ґ
    {u"\u0431\u0142\u0491", u"6lr"},
    // single angle quotation marks
    {u"\u2039\u203A", u"<>"},
    // right and left single quotation marks
    {u"\u2019\u2018", u"''"},
    // left and right double quotation marks
    {u"\u201C\u201D", u"\"\""},
    // pound sign read for a small F in typewriter faces
    {u"\u00A3", u"f"},
}};

constexpr char16_t tableEnd = 0x2213; // one past the highest key (U+2212)

// The rows laid out as a direct lookup by code unit, made at compile time.
constexpr auto table = [] {
    std::array<char16_t, tableEnd> t{};
    for (const Row& row : rows)
        for (size_t i = 0; i < row.from.size(); ++i)
            t[row.from[i]] = row.to[i];
    return t;
}();

static_assert([] {
    for (const Row& row : rows)
        if (row.from.size() != row.to.size())
            return false;
    return true;
}());

char16_t valueOf(char16_t c)
{
    return c < tableEnd ? table[c] : 0;
}

// Code units below U+0300 never join a neighbour into one character (only
// CR LF does, and neither is a key), so boundaries need a look only near
// higher ones.
bool mayJoin(QChar c)
{
    return c.unicode() >= 0x300;
}

} // namespace

std::optional<QChar> lookup(QChar c)
{
    if (const char16_t v = valueOf(c.unicode()))
        return QChar(v);
    return std::nullopt;
}

QString normalize(QStringView text)
{
    QString out = text.toString();
    const qsizetype n = text.size();
    std::unique_ptr<QTextBoundaryFinder> bounds;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t v = valueOf(text[i].unicode());
        if (!v)
            continue;
        const bool nearJoiner = (i + 1 < n && mayJoin(text[i + 1])) || (i > 0 && mayJoin(text[i - 1]));
        if (nearJoiner) {
            if (!bounds)
                bounds = std::make_unique<QTextBoundaryFinder>(QTextBoundaryFinder::Grapheme, text.data(), n);
            bounds->setPosition(i);
            const bool startsCharacter = bounds->isAtBoundary();
            bounds->setPosition(i + 1);
            if (!startsCharacter || !bounds->isAtBoundary())
                continue;
        }
        out[i] = QChar(v);
    }
    return out;
}

bool isLatinWithLookalikes(QStringView word)
{
    const Graphemes chars(word);
    bool latin = false;
    bool lookalike = false;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!chars.isLetter(i))
            continue;
        const QStringView c = chars.at(i);
        const char16_t u = c.size() == 1 ? c[0].unicode() : 0;
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            latin = true;
        else if (u && valueOf(u))
            lookalike = true;
        else
            return false;
    }
    return latin && lookalike;
}

} // namespace tolvan::OCRNormalizer
