// Private-key blocks: the begin marker, the body lines of Base64 and the
// end marker (through a PGP armour's checksum), covered as one.
#include "secrets/SecretFindingsParts.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretPatterns.h"
#include "secrets/SecretScanner.h"

#include <QCoreApplication>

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

} // namespace

qsizetype blockEnd(const QList<OCRLine>& lines, const QList<qsizetype>& order, qsizetype from, int most,
                   const CompiledPattern& end, QRectF& block)
{
    const bool armoured = from > 0 && lines[order[from - 1]].raw.contains(u"PGP");
    qsizetype next = from;
    for (int looked = 0; looked < most && next < order.size(); ++looked) {
        const OCRLine& line = lines[order[next]];
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(line.raw));
        const QStringView t = trimmedBlanks(norm);
        if (!isFiniteRect(line.rect))
            break;
        if (end.matchesIn(t)) {
            block = block.united(line.rect);
            return next + 1;
        }
        // The armour's checksum line ("=XXXX") after the body: the block
        // goes on through it to its end line.
        const bool checksum = armoured && next > from && isArmourChecksum(t);
        if (!checksum && !isKeyBody(t))
            break;
        const double allowed = (next == from && armoured ? 3.5 : 2.0) * line.rect.height();
        if (line.rect.top() - block.bottom() >= allowed)
            break;
        block = block.united(line.rect);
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
