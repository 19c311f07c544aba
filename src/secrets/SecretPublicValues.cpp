// Public values whose random look is no secret's: the bodies of public
// key, certificate and signature blocks, and the rows the screen wrapped
// off a public value at the end of a line.
#include "secrets/SecretFindingsParts.h"

#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretLookAlikes.h"
#include "secrets/SecretScanner.h"
#include "secrets/SecretValidator.h"

#include <algorithm>

namespace tolvan::SecretScanner::FindingParts {

namespace {

constexpr int publicBlockLines = 200;
// How many rows the screen may wrap a public value over.
constexpr int publicRows = 60;

// The marker line of a public key, a certificate or a signature: their
// bodies are Base64 as random as a key's, and public.
const CompiledPattern& publicBegin()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re([-_]{2,}\s*BEGIN (?:[A-Z0-9]+ )*(?:PUBLIC KEY|CERTIFICATE|CERTIFICATE REQUEST|X509 CRL|SIGNATURE|PUBLIC KEY BLOCK)\s*[-_]{0,})re"),
        false);
    return pattern;
}

const CompiledPattern& publicEnd()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re([-_]{2,}\s*END (?:[A-Z0-9]+ )*(?:PUBLIC KEY|CERTIFICATE|CERTIFICATE REQUEST|X509 CRL|SIGNATURE|PUBLIC KEY BLOCK)\s*[-_]{0,})re"),
        false);
    return pattern;
}

// A line may end in this much of a public value when it opens with its
// kind's name ("sha384-").
constexpr qsizetype publicPrefixRun = 8;

const CompiledPattern& integrityPrefix()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^sha(?:256|384|512)-[A-Za-z0-9+/]*$)re"), false);
    return pattern;
}

// A name that says its value is public, right before the value
// ("publishableKey": ", public_key=).
const CompiledPattern& publicName()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re((?i)(?:publishable|public)[_\-]?key["'`]? ?[:=] ?["'`]?$)re"), false);
    return pattern;
}

// Whether the end of a line as read may hold the start of an integrity
// hash or a key named public: the cheap test before the real one.
bool mayOpenPublicValue(QStringView raw)
{
    const QStringView tail = raw.last(std::min<qsizetype>(raw.size(), 120));
    return tail.contains(u"sha", Qt::CaseInsensitive) || tail.contains(u"ublic", Qt::CaseInsensitive)
           || tail.contains(u"ublishable", Qt::CaseInsensitive);
}

// Whether a line ends in a long public value: an integrity hash, an SSH
// public key's body, a content id, a publishable key.
bool endsInPublicValue(QStringView norm)
{
    const qsizetype run = trailingRun(norm);
    if (run < publicPrefixRun)
        return false;
    qsizetype end = norm.size();
    while (end > 0 && norm[end - 1] == u'=')
        --end;
    const QStringView token = norm.sliced(end - std::min(run, end), std::min(run, end));
    // An integrity hash or a named public key that the screen cut soon
    // after it began.
    if (run < longToken)
        return integrityPrefix().matchesIn(token) || publicName().matchesIn(norm.first(end - token.size()));
    const QStringView before = norm.first(end - token.size());
    // A publishable key as read, its underscores perhaps lost ("pklive…").
    QString bare = token.first(std::min<qsizetype>(token.size(), 9)).toString().toLower();
    bare.remove(u'_');
    return SecretValidator::isHashOrBlobLine(norm) || SecretValidator::isPublicLookAlike(token, before)
           || bare.startsWith(u"pklive") || bare.startsWith(u"pktest") || publicName().matchesIn(before);
}

// How many "=" (at most two) end the text.
qsizetype trailingEquals(QStringView text)
{
    qsizetype n = 0;
    while (n < 2 && n < text.size() && text[text.size() - 1 - n] == u'=')
        ++n;
    return n;
}

// Length of the run at the end of the text of token units and "@", past
// the closing "=".
qsizetype runWithMisreads(QStringView raw)
{
    qsizetype end = raw.size();
    while (end > 0 && raw[end - 1] == u'=')
        --end;
    qsizetype start = end;
    while (start > 0) {
        const char16_t u = raw[start - 1].unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'+'
              || u == u'/' || u == u'.' || u == u'-' || u == u'@'))
            break;
        --start;
    }
    return end - start;
}

// The rows that the screen wrapped off a public value are public too: the
// row right below such a line, starting near its left edge, gets no loose
// random token.
void markPublicContinuations(const QList<OCRLine>& lines, QList<bool>& inside)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const OCRLine& a = lines[i];
        // Most lines end in no long token at all: that is seen on the text
        // as read, before normalizing, counting an "@" that recognition may
        // have read for a "0" inside the token.
        if (!isFiniteRect(a.rect) || a.raw.isEmpty())
            continue;
        // A shorter run is only looked at further behind the name of an
        // integrity hash or of a public key.
        if (const qsizetype run = runWithMisreads(a.raw);
            run < publicPrefixRun || (run < longToken && !mayOpenPublicValue(a.raw)))
            continue;
        const QString norm = scannedText(CompiledPattern::withoutLoneSurrogates(a.raw));
        if (!endsInPublicValue(norm))
            continue;
        // Down through the rows that are one token from start to end (a
        // public key of 4096 bits fills many), and the row that ends it.
        qsizetype at = i;
        for (int more = 0; more < publicRows; ++more) {
            const std::optional<qsizetype> best = lineBelow(lines, at);
            if (!best || inside[*best])
                break;
            inside[*best] = true;
            const QString text = scannedText(CompiledPattern::withoutLoneSurrogates(lines[*best].raw));
            if (text.size() < longToken || trailingRun(text) + trailingEquals(text) != text.size())
                break;
            at = *best;
        }
    }
}

} // namespace

QList<bool> publicBodies(const QList<OCRLine>& lines)
{
    QList<bool> inside(lines.size(), false);
    const QList<qsizetype> order = byTop(lines);
    qsizetype i = 0;
    while (i < order.size()) {
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(lines[order[i]].raw));
        if (!publicBegin().matchesIn(norm) || !isFiniteRect(lines[order[i]].rect)) {
            ++i;
            continue;
        }
        QRectF block = lines[order[i]].rect;
        const qsizetype next = blockEnd(lines, order, i + 1, publicBlockLines, publicEnd(), block);
        for (qsizetype k = i + 1; k < next; ++k)
            inside[order[k]] = true;
        i = std::max(next, i + 1);
    }
    markPublicContinuations(lines, inside);
    return inside;
}

} // namespace tolvan::SecretScanner::FindingParts
