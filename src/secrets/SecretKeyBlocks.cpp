// Private-key blocks: the begin marker, the body lines of Base64 and the
// end marker (through a PGP armour's checksum), covered as one.
#include "secrets/SecretFindingsParts.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretPatterns.h"
#include "secrets/SecretScanner.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tolvan::SecretScanner::FindingParts {

namespace {

constexpr int keyBlockLines = 89;
constexpr qsizetype keyBodyLength = 20;
constexpr qsizetype keyBodyMisreads = 32;
// A line of Base64 at least this long may be a key's body line.
constexpr qsizetype keyBodyLine = 40;

// A body line of a key block, judged without its blanks: recognition often
// puts a space inside a line of Base64, and the block must not end there.
// Nor at a character it misread ("@" for "0", a stray mark): a line may
// hold one such character for every keyBodyMisreads characters.
bool isKeyBody(QStringView trimmedLine)
{
    QString body;
    body.reserve(trimmedLine.size());
    for (QChar c : trimmedLine)
        if (c != u' ' && c != u'\t')
            body.append(c);
    const Graphemes g(body);
    if (g.size() < keyBodyLength)
        return false;
    qsizetype misread = 0;
    for (qsizetype i = 0; i < g.size(); ++i)
        if (!g.isLetter(i) && !g.isNumber(i) && !g.is(i, u'+') && !g.is(i, u'/') && !g.is(i, u'='))
            ++misread;
    return misread <= g.size() / keyBodyMisreads;
}

QStringView trimmedBlanks(QStringView s)
{
    while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
        s.chop(1);
    return s;
}

// "=" and four Base64 characters (a CRC-24), perhaps read with a blank.
bool isArmourChecksum(QStringView t)
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^= ?[A-Za-z0-9+/]{4}$)re"), false);
    return pattern.matchesIn(t);
}

// A line an editor's gutter holds alone: its number.
bool isLineNumber(QStringView t)
{
    return !t.isEmpty() && t.size() <= 5 && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The text after an editor's line number ("14 =Xq7B"), or all of it.
QStringView withoutLineNumber(QStringView t)
{
    qsizetype digits = 0;
    while (digits < t.size() && digits < 6 && t[digits] >= u'0' && t[digits] <= u'9')
        ++digits;
    if (digits > 0 && digits <= 5 && digits + 1 < t.size() && t[digits] == u' ')
        return t.sliced(digits + 1);
    return t;
}

// An armour header line before a PGP block's body ("Version: GnuPG v2",
// "Comment: …"), perhaps after a line number.
bool isArmourHeader(QStringView t)
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^(?:[0-9]{1,5} )?(?:Version|Comment|Hash|Charset|MessageID): )re"),
                                         false);
    return pattern.matchesIn(t);
}

// Base64 and nothing else, however short.
bool isBase64Run(QStringView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/'
               || u == u'=';
    });
}

} // namespace

qsizetype blockEnd(const QList<OCRLine>& lines, const QList<qsizetype>& order, qsizetype from, int most,
                   const CompiledPattern& end, QRectF& block)
{
    const bool armoured = from > 0 && lines[order[from - 1]].raw.contains(u"PGP");
    const auto textOf = [&](qsizetype k) {
        return CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(lines[order[k]].raw));
    };
    bool bodyTaken = false;
    qsizetype next = from;
    for (int looked = 0; looked < most && next < order.size(); ++looked) {
        const OCRLine& line = lines[order[next]];
        const QString norm = textOf(next);
        const QStringView t = trimmedBlanks(norm);
        if (!isFiniteRect(line.rect))
            break;
        if (end.matchesIn(t)) {
            block = block.united(line.rect);
            return next + 1;
        }
        // An editor numbers every line, the armour's blank one too, and the
        // armour may name its version or a comment before the body: such
        // lines neither end the block nor belong to it.
        const bool aside = isLineNumber(t) || (armoured && !bodyTaken && isArmourHeader(t));
        if (aside) {
            ++next;
            continue;
        }
        const QStringView unnumbered = withoutLineNumber(t);
        // The armour's checksum line ("=XXXX") after the body: the block
        // goes on through it to its end line.
        const bool checksum = armoured && bodyTaken && isArmourChecksum(unnumbered);
        // The short rest of a body line the screen wrapped, with more of
        // the block right below it.
        const auto wrappedRest = [&] {
            if (!bodyTaken || !isBase64Run(unnumbered) || next + 1 >= order.size())
                return false;
            const QString after = textOf(next + 1);
            const QStringView a = trimmedBlanks(after);
            return end.matchesIn(a) || isKeyBody(a) || (armoured && isArmourChecksum(withoutLineNumber(a)));
        };
        if (!checksum && !isKeyBody(t) && !wrappedRest())
            break;
        const double allowed = (!bodyTaken && armoured ? 3.5 : 2.0) * line.rect.height();
        if (line.rect.top() - block.bottom() >= allowed)
            break;
        block = block.united(line.rect);
        bodyTaken = true;
        ++next;
    }
    return next;
}

// A key block's cover has the margins of one of its lines, not of the whole
// block: a fifth of a long block's height would paint whole lines above and
// below.
void privateKeyBlocks(const QList<OCRLine>& lines, const QList<QRectF>& ink, QSize imageSize, QList<SecretFinding>& out)
{
    const QList<qsizetype> order = byTop(lines);
    qsizetype i = 0;
    while (i < order.size()) {
        const OCRLine& begin = lines[order[i]];
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(begin.raw));
        if (!SecretPatterns::pemBegin().matchesIn(norm)) {
            ++i;
            continue;
        }
        QRectF block = begin.rect;
        const qsizetype next = isFiniteRect(block) ? blockEnd(lines, order, i + 1, keyBlockLines, SecretPatterns::pemEnd(),
                                                          block)
                                               : i + 1;
        // A begin line without a usable rectangle is not placed anywhere.
        if (isFiniteRect(begin.rect) && begin.rect.width() > 0 && begin.rect.height() > 0) {
            if (const auto area = coverArea(block, block, begin.rect.height(), ink, imageSize)) {
                SecretFinding finding;
                finding.kind = SecretFinding::Kind::privateKey;
                finding.label = QCoreApplication::translate("SecretScanner", "private key");
                finding.rect = *area;
                finding.text = begin.raw;
                out << finding;
            }
        }
        i = next;
    }
}

} // namespace tolvan::SecretScanner::FindingParts

namespace tolvan::SecretScanner {

bool mayBeKeyBlockLine(const OCRLine& line)
{
    const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(line.raw));
    const QStringView t = FindingParts::trimmedBlanks(norm);
    if (SecretPatterns::pemBegin().matchesIn(norm) || SecretPatterns::pemEnd().matchesIn(t))
        return true;
    // A body line of a key is a long run of Base64; shorter lines that
    // merely could be one (a hash, a word run together) are common.
    qsizetype base64 = 0;
    for (QChar c : t) {
        if (c == u' ' || c == u'\t')
            continue;
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+'
            || u == u'/' || u == u'=';
        if (!ok)
            return false;
        ++base64;
    }
    return base64 >= FindingParts::keyBodyLine;
}

} // namespace tolvan::SecretScanner
