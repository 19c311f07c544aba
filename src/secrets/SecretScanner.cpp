// Secrets in one line of text.
#include "secrets/SecretScanner.h"

#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretPatterns.h"
#include "secrets/SecretValidator.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>

namespace tolvan::SecretScanner {

namespace {

using Check = SecretRule::Check;

constexpr qsizetype minBlankFreeLength = 12;
constexpr qsizetype hostLookahead = 64;

const CompiledPattern& hostAfterAt()
{
    static const CompiledPattern pattern(QStringLiteral(R"(^@[A-Za-z0-9\-]+\.[A-Za-z]{2,})"), false);
    return pattern;
}

const CompiledPattern& looseToken()
{
    static const CompiledPattern pattern(QStringLiteral(R"re([^\s"'`=:;,.()\[\]{}<>|]+={0,2})re"), false);
    return pattern;
}

// Most lines hold no secret at all, and one pattern call per rule and line
// is most of the cost of a scan. A vendor-prefix rule (the word-start
// look-behind, then the prefix's first two characters as single atoms) can
// only match where a word starts with one of those pairs, so it is skipped
// on lines where no word does. The test only ever lets more through than the
// pattern would take (case is folded, together with the few non-ASCII
// characters a case-insensitive pattern takes for ASCII letters), so the
// hits stay exactly the same.
constexpr QStringView wordStart = u"(?<![A-Za-z0-9_])";

// A set of ASCII characters; bit 127 stands for every other character.
struct CharSet {
    quint64 low = 0;
    quint64 high = 0;
    void add(unsigned c) { (c < 64 ? low : high) |= quint64(1) << (c % 64); }
    bool meets(const CharSet& o) const { return (low & o.low) || (high & o.high); }
};

constexpr unsigned otherChar = 127;

// The bucket of a unit: ASCII folded to lower case; the characters a
// case-insensitive pattern also takes for ASCII letters (Kelvin sign, long
// s, dotted and dotless i) as those letters; anything else the shared bucket.
unsigned bucket(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= u'A' && u <= u'Z') ? unsigned(u - u'A' + u'a') : (u == otherChar ? otherChar : unsigned(u));
    switch (u) {
    case 0x212A: return u'k';
    case 0x017F: return u's';
    case 0x0130:
    case 0x0131: return u'i';
    default: return otherChar;
    }
}

// One atom at the start of `p`: a bracket class or one (escaped) character.
// Answers its characters and how far it reached, or nothing when the atom
// is anything else (then the rule is never skipped).
std::optional<std::pair<CharSet, qsizetype>> atom(QStringView p, bool foldCase)
{
    CharSet set;
    const auto addChar = [&set, foldCase](QChar c) {
        if (c.unicode() >= 128)
            return false;
        set.add(foldCase ? bucket(c) : c.unicode());
        return true;
    };
    if (p.isEmpty())
        return std::nullopt;
    qsizetype used = 0;
    if (p[0] == u'[') {
        qsizetype i = 1;
        if (i < p.size() && p[i] == u'^')
            return std::nullopt;
        for (; i < p.size() && p[i] != u']'; ++i) {
            QChar c = p[i];
            if (c == u'\\') {
                if (++i >= p.size() || p[i].isLetterOrNumber())
                    return std::nullopt; // \d, \s …: not a plain character
                c = p[i];
            } else if (i + 1 < p.size() && p[i + 1] == u'-' && i + 2 < p.size() && p[i + 2] != u']') {
                return std::nullopt; // a range
            }
            if (!addChar(c))
                return std::nullopt;
        }
        if (i >= p.size())
            return std::nullopt;
        used = i + 1;
    } else if (p[0] == u'\\') {
        if (p.size() < 2 || p[1].isLetterOrNumber())
            return std::nullopt;
        if (!addChar(p[1]))
            return std::nullopt;
        used = 2;
    } else {
        if (QStringView(u"()[]{}|?*+.^$").contains(p[0]) || !addChar(p[0]))
            return std::nullopt;
        used = 1;
    }
    if (used < p.size() && QStringView(u"?*{").contains(p[used]))
        return std::nullopt; // a quantified atom may be absent
    return std::make_pair(set, used);
}

struct StartPair {
    CharSet first;
    CharSet second;
};

std::optional<StartPair> startPair(const CompiledPattern& regex)
{
    QStringView p = regex.pattern();
    if (!p.startsWith(wordStart))
        return std::nullopt;
    p = p.sliced(wordStart.size());
    const bool fold = regex.isCaseInsensitive();
    const auto a = atom(p, fold);
    if (!a)
        return std::nullopt;
    const auto b = atom(p.sliced(a->second), fold);
    if (!b)
        return std::nullopt;
    return StartPair{a->first, b->first};
}

// A unit that a rule's word start (wordStart) may not follow: an ASCII
// letter, digit or "_".
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// For every folded first character of a word in a text, the set of second
// characters that follow it.
class WordStarts {
public:
    // `afterBlank`, when given, marks the units of a blank-free text that
    // followed a blank: they start a word too.
    explicit WordStarts(QStringView text, const QList<bool>* afterBlank = nullptr)
    {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (i > 0 && isWordChar(text[i - 1]) && !(afterBlank && (*afterBlank)[i]))
                continue;
            const unsigned first = bucket(text[i]);
            m_seconds[first].add(bucket(text[i + 1]));
            m_firsts.add(first);
        }
    }
    bool mayStart(const StartPair& pair) const
    {
        const quint64 both[2] = {pair.first.low & m_firsts.low, pair.first.high & m_firsts.high};
        for (unsigned half = 0; half < 2; ++half) {
            for (quint64 bits = both[half]; bits; bits &= bits - 1) {
                const unsigned c = 64 * half + unsigned(std::countr_zero(bits));
                if (pair.second.meets(m_seconds[c]))
                    return true;
            }
        }
        return false;
    }

private:
    CharSet m_firsts;
    std::array<CharSet, 128> m_seconds{};
};

const QList<std::optional<StartPair>>& startPairs()
{
    static const QList<std::optional<StartPair>> pairs = [] {
        // The vendor prefixes and a few formats are built as look-behind,
        // opening characters, body; startPair() leaves every other rule.
        QList<std::optional<StartPair>> out;
        for (const SecretRule& rule : SecretPatterns::all())
            out << (rule.onRawText ? std::nullopt : startPair(rule.regex));
        return out;
    }();
    return pairs;
}

QString translated(const QString& label)
{
    return QCoreApplication::translate("SecretPatterns", label.toUtf8().constData());
}

// Moves `end` forward over the rest of the word: up to a delimiter, a
// surrogate half, or an "@" that starts a host name (the address part of
// "user@host" is not the secret's).
qsizetype extendedEnd(QStringView norm, qsizetype end)
{
    const qsizetype n = norm.size();
    while (end < n) {
        const QChar c = norm[end];
        if (c.isSurrogate() || isWordDelimiter(c))
            break;
        if (c == u'@') {
            QStringView window = norm.sliced(end, std::min(hostLookahead, n - end));
            if (window.back().isHighSurrogate())
                window.chop(1);
            if (hostAfterAt().match(window, 0, true))
                break;
        }
        ++end;
    }
    return end;
}

// Moves the end of a token over the pieces that recognition cut off with a
// blank ("…fPK3e591 Lqt8ucKm5L…"): each blank-free piece after a single
// blank that reads as the rest of a token, not as a word of its own.
qsizetype acrossBrokenPieces(QStringView norm, qsizetype end)
{
    const qsizetype n = norm.size();
    while (end + 1 < n && norm[end] == u' ' && norm[end + 1] != u' ') {
        const qsizetype pieceEnd = extendedEnd(norm, end + 1);
        if (!isTokenPiece(norm.sliced(end + 1, pieceEnd - end - 1)))
            break;
        end = pieceEnd;
    }
    return end;
}

bool lettersOnly(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        if (!QChar::isLetter(cp))
            return false;
    }
    return true;
}

bool hasNumber(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t cp = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        if (QChar::isNumber(cp))
            return true;
    }
    return false;
}

QStringView trimmedQuotes(QStringView s)
{
    const auto quote = [](QChar c) { return c == u'"' || c == u'\'' || c == u'`'; };
    while (!s.isEmpty() && quote(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && quote(s.back()))
        s.chop(1);
    return s;
}

SecretFinding::Kind kindForName(QStringView name)
{
    const QString lower = name.toString().toLower();
    if (lower.contains(u"pass") || lower.contains(u"pwd") || lower.contains(u"psk"))
        return SecretFinding::Kind::password;
    if (lower.contains(u"key"))
        return SecretFinding::Kind::apiKey;
    return SecretFinding::Kind::token;
}

// A stand-in where a secret of `kind` would stand. Filler typed in a key's
// place is one; in a password's place it may be the password.
bool standsInFor(QStringView value, SecretFinding::Kind kind)
{
    return SecretValidator::isStandIn(value)
        || (kind != SecretFinding::Kind::password && SecretValidator::isTypedFiller(value));
}

// The value test of a rule for one match.
bool accepts(const SecretRule& rule, const CompiledPattern::Match& m, TextRange value,
             std::optional<QStringView> name, QStringView searched)
{
    const QStringView secret = searched.sliced(value.start, value.length);
    switch (rule.check.type) {
    case Check::Type::none:
        return true;
    case Check::Type::random: {
        const int g = rule.check.group;
        const QStringView candidate = (g != 0 && m.hasCaptured(g)) ? m.captured(g) : secret;
        return SecretValidator::looksRandom(candidate, rule.check.min);
    }
    case Check::Type::nameValue: {
        if (!SecretValidator::acceptsValue(secret, name, rule.check.quoted))
            return false;
        if (rule.check.quoted || !rule.nameGroup || !m.hasCaptured(*rule.nameGroup) || !lettersOnly(secret))
            return true;
        // "Name: word more words" is a label in prose, not an assignment,
        // unless a comment follows.
        const qsizetype nameEnd = m.capturedEnd(*rule.nameGroup);
        const QStringView between = nameEnd <= value.start ? searched.sliced(nameEnd, value.start - nameEnd)
                                                           : QStringView();
        const QStringView after = searched.sliced(value.end()).trimmed();
        if (between.contains(u':') && !between.contains(u'=') && !after.isEmpty() && !after.startsWith(u'#'))
            return after.startsWith(u"//");
        return true;
    }
    case Check::Type::uriPassword:
        return SecretValidator::acceptsUriPassword(secret);
    case Check::Type::headerValue:
        return SecretValidator::acceptsHeaderValue(secret);
    case Check::Type::flagValue:
        return SecretValidator::acceptsFlagValue(secret);
    }
    return false;
}

void ruleHits(QStringView raw, QStringView norm, QList<Hit>& out)
{
    const bool longText = norm.size() >= longLine;
    const QList<std::optional<StartPair>>& pairs = startPairs();
    const WordStarts starts(norm);
    const QList<SecretRule>& rules = SecretPatterns::all();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const SecretRule& rule = rules[i];
        if (longText && rule.priority <= 2)
            continue;
        if (!rule.onRawText && pairs[i] && !starts.mayStart(*pairs[i]))
            continue;
        const QStringView searched = rule.onRawText ? raw : norm;
        rule.regex.forEachMatch(searched, [&](const CompiledPattern::Match& m) {
            TextRange value{-1, 0};
            for (int g : rule.groups) {
                if (m.hasCaptured(g)) {
                    value = {m.capturedStart(g), m.capturedLength(g)};
                    break;
                }
            }
            if (value.start < 0 || value.length == 0)
                return;
            std::optional<QStringView> name;
            if (rule.nameGroup && m.hasCaptured(*rule.nameGroup))
                name = m.captured(*rule.nameGroup);
            if (!accepts(rule, m, value, name, searched))
                return;
            if (rule.extendsToWordEnd)
                value.length = extendedEnd(norm, value.end()) - value.start;
            // A value known by its context breaks the same way as a vendor's
            // token ("Authorization: token 7Hq2VbN9 PxR8sT3w").
            if (!rule.onRawText)
                value.length = acrossBrokenPieces(norm, value.end()) - value.start;
            Hit hit{value, {}, rule.kind, rule.priority};
            QStringView bareName = name ? trimmedQuotes(*name).trimmed() : QStringView();
            // A stray mark that recognition read before a name ("-API_KEY")
            // is no part of it.
            while (bareName.size() > 1 && QStringView(u"-~=").contains(bareName.front()))
                bareName = bareName.sliced(1);
            if (!bareName.isEmpty()) {
                hit.label = QCoreApplication::translate("SecretScanner", "value of %1").arg(bareName);
                hit.kind = kindForName(bareName);
            } else {
                hit.label = translated(rule.label);
            }
            // A key's shape filled with a stand-in ("sk-xxxx…", "…EXAMPLE").
            if (standsInFor(norm.sliced(value.start, value.length), hit.kind))
                return;
            out << hit;
        });
    }
}

// Tokens that recognition broke with blanks ("ghp_ab12 cd34…"): the
// blank-surviving rules run over the line with spaces and tabs removed, and
// a match that spans a removed blank and holds a digit is mapped back. A
// unit that followed a blank still starts a word there, so "token ghp_…"
// and "Bearer eyJ…" keep the word start their rules look for.
void hitsWithoutBlanks(QStringView norm, QList<Hit>& out)
{
    QString compact;
    compact.reserve(norm.size());
    QList<qsizetype> positions;
    positions.reserve(norm.size());
    QList<bool> afterBlank;
    afterBlank.reserve(norm.size());
    bool blankBefore = false;
    for (qsizetype i = 0; i < norm.size(); ++i) {
        if (norm[i] == u' ' || norm[i] == u'\t') {
            blankBefore = true;
            continue;
        }
        compact.append(norm[i]);
        positions.append(i);
        afterBlank.append(blankBefore);
        blankBefore = false;
    }
    if (compact.size() == norm.size() || compact.size() < minBlankFreeLength)
        return;
    const QList<std::optional<StartPair>>& pairs = startPairs();
    const WordStarts starts(compact, &afterBlank);
    const QList<SecretRule>& rules = SecretPatterns::all();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const SecretRule& rule = rules[i];
        if (!rule.survivesBlanks || (pairs[i] && !starts.mayStart(*pairs[i])))
            continue;
        const auto take = [&](const CompiledPattern::Match& m, qsizetype offset) {
            const qsizetype length = m.capturedLength(0);
            if (length == 0)
                return;
            const qsizetype first = positions[offset + m.capturedStart(0)];
            const qsizetype last = positions[offset + m.capturedEnd(0) - 1];
            if (last - first + 1 <= length)
                return; // no blank inside: the line's own rule hits saw it
            // A rule with no word start would run a whole token on into the
            // next word; where the token is whole in the line, its own hit
            // and the pieces after it are enough.
            if (!rule.regex.pattern().startsWith(wordStart) && rule.regex.match(norm, first, true))
                return;
            if (!hasNumber(m.captured(0)))
                return;
            const qsizetype end = extendedEnd(norm, last + 1);
            if (standsInFor(norm.sliced(first, end - first), rule.kind))
                return;
            out << Hit{{first, end - first}, translated(rule.label), rule.kind, rule.priority};
        };
        rule.regex.forEachMatch(compact, [&](const CompiledPattern::Match& m) { take(m, 0); });
        if (!rule.regex.pattern().startsWith(wordStart))
            continue;
        // Where a word ran straight into the unit after a blank, the pass
        // above saw no word start: match there on the text from that unit
        // on, which has nothing before it to look behind at.
        for (qsizetype p = 1; p + 1 < compact.size(); ++p) {
            if (!afterBlank[p] || !isWordChar(compact[p - 1]))
                continue;
            // A token whole in the line is the line's own hit; only a broken
            // one is looked for here.
            if (rule.regex.match(norm, positions[p], true))
                continue;
            if (const auto m = rule.regex.match(QStringView(compact).sliced(p), 0, true))
                take(*m, p);
        }
    }
}

void looseTokenHits(QStringView norm, QList<Hit>& out)
{
    if (SecretValidator::isHashOrBlobLine(norm))
        return;
    looseToken().forEachMatch(norm, [&](const CompiledPattern::Match& m) {
        const qsizetype start = m.capturedStart(0);
        if (SecretValidator::looksLikeRandomToken(m.captured(0), norm.first(start))) {
            out << Hit{{start, m.capturedLength(0)},
                       QCoreApplication::translate("SecretScanner", "random-looking string"),
                       SecretFinding::Kind::token,
                       1};
        }
    });
}

// Overlapping hits become one; the label and kind of a strictly stronger
// hit win, otherwise the first one's stay. Touching hits stay apart.
QList<Hit> merged(QList<Hit> all)
{
    std::stable_sort(all.begin(), all.end(),
                     [](const Hit& a, const Hit& b) { return a.range.start < b.range.start; });
    QList<Hit> out;
    for (const Hit& hit : std::as_const(all)) {
        if (!out.isEmpty() && hit.range.start < out.back().range.end()) {
            Hit& last = out.back();
            const qsizetype end = std::max(last.range.end(), hit.range.end());
            last.range.length = end - last.range.start;
            if (hit.priority > last.priority) {
                last.label = hit.label;
                last.kind = hit.kind;
                last.priority = hit.priority;
            }
            continue;
        }
        out << hit;
    }
    return out;
}

bool isAsciiHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// Recognition reads a "0" inside a token as "@" now and then, which cuts
// the token in two. An "@" with six or more letters and digits on both
// sides, where what follows is not a host name (no ".", ":" or "/" after
// it), is taken as the "0" it was. The length stays, so ranges hold.
QString withAtReadAsZero(QString norm)
{
    constexpr qsizetype around = 6;
    for (qsizetype i = 0; i < norm.size(); ++i) {
        if (norm[i] != u'@')
            continue;
        qsizetype before = 0;
        while (before < around && i - before - 1 >= 0 && isAsciiAlnum(norm[i - before - 1]))
            ++before;
        qsizetype after = i + 1;
        while (after < norm.size() && isAsciiAlnum(norm[after]))
            ++after;
        const bool hostFollows = after < norm.size() && QStringView(u".:/").contains(norm[after]);
        // A name pinned to a commit or digest ("actions/checkout@<sha>",
        // "image@<hash>"): letters before, hexadecimal digits after, of
        // which recognition may have misread one in ten ("1" as "l").
        qsizetype nameStart = i;
        while (nameStart > 0 && norm[nameStart - 1].isLetter() && norm[nameStart - 1].unicode() < 0x80)
            --nameStart;
        qsizetype hexDigits = 0;
        for (qsizetype k = i + 1; k < after; ++k)
            hexDigits += isAsciiHex(norm[k]) ? 1 : 0;
        const qsizetype afterLength = after - i - 1;
        const bool hexAfter = afterLength >= 7 && hexDigits * 10 >= afterLength * 9;
        const bool pinned = hexAfter && (nameStart == 0 || !isAsciiAlnum(norm[nameStart - 1])) && i - nameStart >= around;
        if (before >= around && after - i - 1 >= around && !hostFollows && !pinned)
            norm[i] = u'0';
    }
    return norm;
}

// Recognition reads a "J" or "j" inside a token as a closing bracket now
// and then ("7qclt}sYW", "N]pb20", "raOlg)Xb"), which cuts the token in
// two. A ")", "]" or "}" with five or more letters, digits, "_" or "-"
// right before it and two or more letters or digits right after, and no
// opening bracket before those five, is taken as the "J" it was. The
// length stays, so ranges hold.
QString withBracketsReadAsJ(QString norm)
{
    constexpr qsizetype before = 5;
    constexpr qsizetype after = 2;
    const auto tokenUnit = [](QChar c) { return isAsciiAlnum(c) || c == u'_' || c == u'-'; };
    for (qsizetype i = 0; i < norm.size(); ++i) {
        if (!QStringView(u")]}").contains(norm[i]))
            continue;
        qsizetype b = i;
        while (b > 0 && tokenUnit(norm[b - 1]))
            --b;
        qsizetype a = i + 1;
        while (a < norm.size() && isAsciiAlnum(norm[a]))
            ++a;
        if (i - b < before || a - i - 1 < after)
            continue;
        if (b > 0 && QStringView(u"([{").contains(norm[b - 1]))
            continue;
        norm[i] = u'J';
    }
    return norm;
}

} // namespace

QString scannedText(QStringView raw)
{
    // Recognition reads a "0" of a key as "®" now and then; for the scan
    // only (the text under a picture keeps the sign).
    QString norm = OCRNormalizer::normalize(raw);
    norm.replace(u'\u00AE', u'0');
    return withBracketsReadAsJ(withAtReadAsZero(std::move(norm)));
}

bool isTokenPiece(QStringView piece)
{
    constexpr qsizetype shortest = 4;
    constexpr qsizetype capitalsOnly = 8;
    if (piece.size() < shortest)
        return false;
    // "=" only as Base64's padding: one inside starts a setting of its own.
    for (int padding = 0; padding < 2 && piece.endsWith(u'='); ++padding)
        piece.chop(1);
    bool digit = false;
    bool upper = false;
    bool lower = false;
    for (const QChar c : piece) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = true;
        else if (u >= u'A' && u <= u'Z')
            upper = true;
        else if (u >= u'a' && u <= u'z')
            lower = true;
        else if (!QStringView(u"_+/-.").contains(c))
            return false;
    }
    return digit && ((upper && lower) || (upper && piece.size() >= capitalsOnly));
}

bool isWordDelimiter(QChar c)
{
    return c.isSpace() || QStringView(u"\"'`,;)}]>/?&#\\:<").contains(c);
}

QList<Hit> hits(QStringView text)
{
    if (text.size() < minLineLength || text.size() > maxLineLength)
        return {};
    // An unpaired surrogate would make the whole line unmatchable (and its
    // key stay visible); the replacement keeps every position.
    const QString raw = CompiledPattern::withoutLoneSurrogates(text);
    const QString norm = scannedText(raw);
    if (norm.size() != raw.size())
        return {};
    QList<Hit> found;
    ruleHits(raw, norm, found);
    if (norm.contains(u' '))
        hitsWithoutBlanks(norm, found);
    looseTokenHits(norm, found);
    return merged(std::move(found));
}

} // namespace tolvan::SecretScanner
