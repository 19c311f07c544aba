// Secrets on an image: hits placed as rectangles, values that wrap over
// lines, private-key blocks, and one finding per place.
#include "secrets/SecretScanner.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretLookAlikes.h"
#include "secrets/SecretPatterns.h"
#include "secrets/SecretValidator.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tolvan::SecretScanner {

namespace {

constexpr qsizetype shortestRow = 8;
constexpr qsizetype longToken = 20;
constexpr qsizetype separatorRun = 4;
constexpr qsizetype longestChain = 4;
constexpr double nextLineReach = 8; // average character widths
constexpr int keyBlockLines = 89;
constexpr qsizetype keyBodyLength = 20;
constexpr qsizetype keyBodyMisreads = 32;
constexpr int publicBlockLines = 200;
constexpr qsizetype tableRows = 60;
// A line of Base64 at least this long may be a key's body line.
constexpr qsizetype keyBodyLine = 40;

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The box widened by the safety margins (a quarter of `lineHeight`, at least
// 4 pixels, on the sides; a fifth, at least 3, above and below) and clipped
// to the image. Above and below it widens only into blank space: never past
// the ink of another line (`ink`, the lines' rectangles), which on tightly
// set lines the margin would paint. A line more than half above `own` (the
// box's line, or its key block) stops it at the top, one more than half
// below at the bottom; its own line and lines beside it stop nothing.
// Nothing when that leaves no area.
std::optional<QRectF> coverArea(const QRectF& box, const QRectF& own, double lineHeight, const QList<QRectF>& ink,
                                QSize imageSize)
{
    if (!isFinite(box) || !std::isfinite(lineHeight) || imageSize.width() <= 0 || imageSize.height() <= 0)
        return std::nullopt;
    const double dx = std::max(0.25 * lineHeight, 4.0);
    const double dy = std::max(0.2 * lineHeight, 3.0);
    double top = box.top() - dy;
    double bottom = box.bottom() + dy;
    for (const QRectF& r : ink) {
        if (r.right() < box.left() - dx || r.left() > box.right() + dx)
            continue;
        const double middle = r.center().y();
        if (middle < own.top())
            top = std::max(top, std::min(r.bottom(), box.top()));
        else if (middle > own.bottom())
            bottom = std::min(bottom, std::max(r.top(), box.bottom()));
    }
    const QRectF widened(box.left() - dx, top, box.width() + 2 * dx, bottom - top);
    const QRectF clipped = widened.intersected(QRectF(0, 0, imageSize.width(), imageSize.height()));
    if (!isFinite(clipped) || !(clipped.width() > 0) || !(clipped.height() > 0))
        return std::nullopt;
    return clipped;
}

// The rectangles of the lines that have one, for coverArea().
QList<QRectF> inkOf(const QList<OCRLine>& lines)
{
    QList<QRectF> ink;
    ink.reserve(lines.size());
    for (const OCRLine& l : lines)
        if (isFinite(l.rect) && l.rect.width() > 0 && l.rect.height() > 0)
            ink << l.rect;
    return ink;
}

bool splitsSurrogatePair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

std::optional<SecretFinding> findingAt(const OCRLine& line, qsizetype start, qsizetype length, const QString& label,
                                       SecretFinding::Kind kind, const QList<QRectF>& ink, QSize imageSize)
{
    const QString& raw = line.raw;
    if (start < 0 || length < 0 || start + length > raw.size() || splitsSurrogatePair(raw, start)
        || splitsSurrogatePair(raw, start + length))
        return std::nullopt;
    std::optional<QRectF> box = line.box ? line.box(start, length) : std::nullopt;
    if (!box) {
        // Placed by its share of the text when the recognizer cannot place it.
        const double total = double(std::max<qsizetype>(raw.size(), 1));
        const QRectF& r = line.rect;
        const double from = double(start) / total;
        const double to = double(start + length) / total;
        box = QRectF(r.left() + from * r.width(), r.top(), (to - from) * r.width(), r.height());
    }
    if (!isFinite(*box) || !(box->width() > 2) || !(box->height() > 2))
        return std::nullopt;
    const QRectF own = isFinite(line.rect) ? line.rect.united(*box) : *box;
    const std::optional<QRectF> area = coverArea(*box, own, box->height(), ink, imageSize);
    if (!area)
        return std::nullopt;
    SecretFinding finding;
    finding.kind = kind;
    finding.label = label;
    finding.rect = *area;
    finding.text = OCRNormalizer::normalize(QStringView(raw).sliced(start, length));
    return finding;
}

bool isTokenUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
           || u == u'+' || u == u'/' || u == u'.' || u == u'-';
}

// Length of the token run at the end of the text, up to two closing "="
// passed over and not counted. Pieces of a token that recognition broke
// with single blanks count with their blanks ("…cock1 eryShDy…").
qsizetype trailingRun(QStringView norm)
{
    qsizetype end = norm.size();
    for (int passed = 0; passed < 2 && end > 0 && norm[end - 1] == u'='; ++passed)
        --end;
    qsizetype start = end;
    while (start > 0 && !norm[start - 1].isSurrogate() && isTokenUnit(norm[start - 1]))
        --start;
    qsizetype laterEnd = end;
    while (start >= 2 && norm[start - 1] == u' ') {
        qsizetype earlier = start - 1;
        while (earlier > 0 && !norm[earlier - 1].isSurrogate() && isTokenUnit(norm[earlier - 1]))
            --earlier;
        if (!isTokenPiece(norm.sliced(earlier, start - 1 - earlier)) || !isTokenPiece(norm.sliced(start, laterEnd - start)))
            break;
        laterEnd = start - 1;
        start = earlier;
    }
    return end - start;
}

// A line that opens with a token recognition broke with single blanks
// ("290559329-LcPoSr1 AsxiK7v9gRdj1 nhjo"): the length of its pieces that
// read as parts of a token, blanks included; 0 when there is no blank
// to pass or less than 8 units.
qsizetype brokenOpening(QStringView rest)
{
    const auto pieceEnd = [&](qsizetype from) {
        while (from < rest.size() && (isTokenUnit(rest[from]) || rest[from] == u'='))
            ++from;
        return from;
    };
    qsizetype start = 0;
    qsizetype end = pieceEnd(0);
    bool joined = false;
    while (end > start && end + 1 < rest.size() && rest[end] == u' ') {
        const qsizetype next = pieceEnd(end + 1);
        if (!isTokenPiece(rest.sliced(start, end - start)) || !isTokenPiece(rest.sliced(end + 1, next - end - 1)))
            break;
        joined = true;
        start = end + 1;
        end = next;
    }
    return joined && end >= shortestRow ? end : 0;
}

// A token whose vendor gives it a fixed length, whole: nothing of it can
// go on to the next line, whatever stands there.
const CompiledPattern& completeFixedToken()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re(^(?:gh[pousr]_[A-Za-z0-9]{36}|github_pat_[A-Za-z0-9_]{82}|sk-or-v1-[0-9a-f]{64}|(?:AKIA|ASIA)[A-Z0-9]{16}|npm_[A-Za-z0-9]{36}|hf_[A-Za-z0-9]{34}|glpat-[A-Za-z0-9_\-]{20}|dckr_pat_[A-Za-z0-9_\-]{27})$)re"),
        false);
    return pattern;
}

// The opening token "continues" a value only when it is not an editor's
// line number: a run of digits alone never is.
bool onlyDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

const CompiledPattern& tailAtStart()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[A-Za-z0-9_+/.\-]{8,}={0,2}(?=$|["'`,;)}\]>\\&#?@]))re"),
                                         false);
    return pattern;
}

// A short piece that is a whole line: the end of a value that the screen
// wrapped a few characters before its end.
const CompiledPattern& shortTail()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[A-Za-z0-9_+/.\-]{1,7}={0,2}["'`,;)}\]>]{0,2}$)re"), false);
    return pattern;
}

// What recognition may read in front of a continuation that is not there:
// a stray mark or two from the edge of the line ("|", "‘", "." …), then
// perhaps a blank.
const CompiledPattern& strayOpening()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[^A-Za-z0-9_+/=\s]{1,2} ?)re"), false);
    return pattern;
}

// A line that opens with a name being set ("SMTP_PASSWORD=", perhaps after
// a stray mark): the next setting of a file, never the rest of a value.
const CompiledPattern& assignmentOpening()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[^A-Za-z0-9\s]{0,2}[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+ ?=(?!=))re"),
                                         false);
    return pattern;
}

struct Row {
    const OCRLine* line = nullptr;
    qsizetype length = 0;
    qsizetype trailing = 0;
    bool cutAtSeparator = false;
    // Units of stray marks before the opening token; the token and the
    // joined text start after them.
    qsizetype skip = 0;
    qsizetype leading = 0;
};

// The token that opens a line, past any stray marks: its length, and how
// many units were skipped before it. A short token counts only when it is
// the whole line.
void opening(QStringView raw, QStringView norm, Row& row)
{
    const auto measure = [&](qsizetype skip) {
        const QStringView rest = norm.sliced(skip);
        if (const auto m = tailAtStart().match(rest))
            return m->capturedLength(0);
        if (const auto m = shortTail().match(rest))
            return trailingRun(rest) > 0 ? rest.size() : qsizetype(0);
        return brokenOpening(rest);
    };
    if (assignmentOpening().match(norm))
        return;
    row.leading = measure(0);
    if (row.leading > 0 && onlyDigits(norm.first(row.leading)))
        row.leading = 0;
    if (row.leading > 0)
        return;
    // On the text as read: normalizing turns a "|" into an "l".
    if (const auto stray = strayOpening().match(raw)) {
        const qsizetype skip = stray->capturedLength(0);
        if (skip < norm.size()) {
            const qsizetype leading = measure(skip);
            if (leading > 0) {
                row.skip = skip;
                row.leading = leading;
            }
        }
    }
}

// The row that continues row r: the nearest row below it, starting near its
// left edge, that opens with a token.
std::optional<qsizetype> below(const QList<Row>& rows, qsizetype r)
{
    const QRectF& a = rows[r].line->rect;
    const double reach = nextLineReach * (a.width() / double(rows[r].length));
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& c = rows[i];
        const QRectF& b = c.line->rect;
        if (c.leading <= 0)
            continue;
        if (!(b.top() > a.top() + a.height() / 2) || !(b.top() < a.bottom() + a.height()))
            continue;
        if (!(std::abs(b.left() - a.left()) <= reach))
            continue;
        if (!best || b.top() < rows[*best].line->rect.top())
            best = i;
    }
    return best;
}

void wrappedFindings(const QList<OCRLine>& lines, const QList<bool>& publicBody, const QList<QRectF>& ink, QSize imageSize,
                     QList<SecretFinding>& out)
{
    QList<Row> rows;
    QList<bool> rowInPublic;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const OCRLine& line = lines[l];
        const QString norm = scannedText(CompiledPattern::withoutLoneSurrogates(line.raw));
        if (norm.size() != line.raw.size() || norm.isEmpty())
            continue;
        Row row;
        row.line = &line;
        row.length = norm.size();
        opening(line.raw, norm, row);
        // A line that opens a value must be long enough to say so; a short
        // one can only end a value.
        if (norm.size() >= shortestRow) {
            row.trailing = trailingRun(norm);
            row.cutAtSeparator = row.trailing >= separatorRun && (norm.back() == u'-' || norm.back() == u'_');
            // A fixed-length token complete at the end takes no continuation.
            if (completeFixedToken().matchesIn(QStringView(norm).last(row.trailing))) {
                row.trailing = 0;
                row.cutAtSeparator = false;
            }
        }
        if (row.leading == 0 && row.trailing < separatorRun)
            continue;
        rows << row;
        rowInPublic << publicBody[l];
    }

    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (!(rows[r].trailing >= longToken || rows[r].cutAtSeparator))
            continue;
        QList<qsizetype> chain{r};
        while (chain.size() < longestChain) {
            const auto next = below(rows, chain.back());
            if (!next)
                break;
            chain << *next;
            const Row& added = rows[*next];
            if (!(added.skip + added.leading == added.length && added.leading >= longToken))
                break;
        }
        if (chain.size() < 2)
            continue;
        const bool inPublic = std::any_of(chain.cbegin(), chain.cend(), [&](qsizetype i) { return rowInPublic[i]; });

        // Each row after the first joins without its stray opening marks.
        // Recognition may read a "_" at the right edge of a wrapped row
        // where the value has none; when the join as read holds no value
        // across rows, it is tried again without that mark.
        const auto joinedHits = [&](bool dropEdgeUnderscore) {
            QString joined;
            QList<qsizetype> starts;
            for (qsizetype k = 0; k < chain.size(); ++k) {
                starts << joined.size();
                const Row& row = rows[chain[k]];
                QStringView piece = QStringView(row.line->raw).sliced(k == 0 ? 0 : row.skip);
                if (dropEdgeUnderscore && k + 1 < chain.size() && piece.size() > 1 && piece.back() == u'_')
                    piece.chop(1);
                joined += piece;
            }
            starts << joined.size();
            return std::pair{hits(joined), starts};
        };
        const auto spansRows = [](const Hit& hit, const QList<qsizetype>& starts) {
            return std::any_of(starts.cbegin() + 1, starts.cend() - 1, [&](qsizetype at) {
                return hit.range.start < at && hit.range.end() > at;
            });
        };
        auto [joinedFound, starts] = joinedHits(false);
        if (std::none_of(joinedFound.cbegin(), joinedFound.cend(),
                         [&](const Hit& h) { return spansRows(h, starts); })) {
            auto [again, againStarts] = joinedHits(true);
            if (againStarts != starts) {
                joinedFound = std::move(again);
                starts = std::move(againStarts);
            }
        }
        const auto skipOf = [&](qsizetype k) { return k == 0 ? qsizetype(0) : rows[chain[k]].skip; };

        for (const Hit& hit : std::as_const(joinedFound)) {
            if (hit.priority <= 1 && inPublic)
                continue;
            struct Part {
                qsizetype row, start, length;
            };
            QList<Part> parts;
            for (qsizetype k = 0; k < chain.size(); ++k) {
                const qsizetype from = std::max(hit.range.start, starts[k]);
                const qsizetype to = std::min(hit.range.end(), starts[k + 1]);
                if (to > from)
                    parts << Part{k, from - starts[k], to - from};
            }
            if (parts.size() < 2)
                continue;
            // The token that opens the last line is covered whole.
            Part& last = parts.back();
            const Row& lastRow = rows[chain[last.row]];
            if (last.start == 0 && last.length < lastRow.leading)
                last.length = lastRow.leading;
            for (qsizetype p = 0; p < parts.size(); ++p) {
                const QString label =
                    p == 0 ? hit.label : QCoreApplication::translate("SecretScanner", "%1 (continued)").arg(hit.label);
                const Part& part = parts[p];
                if (auto f = findingAt(*rows[chain[part.row]].line, skipOf(part.row) + part.start, part.length, label,
                                       hit.kind, ink, imageSize))
                    out << *f;
            }
        }
    }
}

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

// Line indexes in order of their top edge; a line without a usable top
// sorts last.
QList<qsizetype> byTop(const QList<OCRLine>& lines)
{
    const auto top = [](const OCRLine& l) {
        const double t = l.rect.top();
        return std::isfinite(t) ? t : std::numeric_limits<double>::infinity();
    };
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return top(lines[a]) < top(lines[b]); });
    return order;
}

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

// The lines of a block after its begin line, in top order from `from`:
// body lines of Base64 with no wide gap between them, up to `most` lines,
// the end marker taken when it comes. In a PGP block the first body line
// follows a blank line (its armour has one). Answers one past the last
// line taken.
qsizetype blockEnd(const QList<OCRLine>& lines, const QList<qsizetype>& order, qsizetype from, int most,
                   const CompiledPattern& end, QRectF& block)
{
    const bool armoured = from > 0 && lines[order[from - 1]].raw.contains(u"PGP");
    qsizetype next = from;
    for (int looked = 0; looked < most && next < order.size(); ++looked) {
        const OCRLine& line = lines[order[next]];
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(line.raw));
        const QStringView t = trimmedBlanks(norm);
        if (!isFinite(line.rect))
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

// Whether a line ends in a long public value: an integrity hash, an SSH
// public key's body, a content id, a publishable key.
bool endsInPublicValue(QStringView norm)
{
    const qsizetype run = trailingRun(norm);
    if (run < longToken)
        return false;
    qsizetype end = norm.size();
    while (end > 0 && norm[end - 1] == u'=')
        --end;
    const QStringView token = norm.sliced(end - std::min(run, end), std::min(run, end));
    const QStringView before = norm.first(end - token.size());
    // A publishable key as read, its underscores perhaps lost ("pklive…").
    QString bare = token.first(std::min<qsizetype>(token.size(), 9)).toString().toLower();
    bare.remove(u'_');
    return SecretValidator::isHashOrBlobLine(norm) || SecretValidator::isPublicLookAlike(token, before)
           || bare.startsWith(u"pklive") || bare.startsWith(u"pktest");
}

// The rows that the screen wrapped off a public value are public too: the
// row right below such a line, starting near its left edge, gets no loose
// random token.
void markPublicContinuations(const QList<OCRLine>& lines, QList<bool>& inside)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const OCRLine& a = lines[i];
        // Most lines end in no long token at all: that is seen on the text
        // as read, before normalizing.
        if (!isFinite(a.rect) || a.raw.isEmpty() || trailingRun(a.raw) < longToken)
            continue;
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(a.raw));
        if (!endsInPublicValue(norm))
            continue;
        const double reach = nextLineReach * (a.rect.width() / double(a.raw.size()));
        std::optional<qsizetype> best;
        for (qsizetype j = 0; j < lines.size(); ++j) {
            const QRectF& b = lines[j].rect;
            if (j == i || !isFinite(b) || !(b.top() > a.rect.top() + a.rect.height() / 2)
                || !(b.top() < a.rect.bottom() + a.rect.height()) || !(std::abs(b.left() - a.rect.left()) <= reach))
                continue;
            if (!best || b.top() < lines[*best].rect.top())
                best = j;
        }
        if (best)
            inside[*best] = true;
    }
}

// The lines inside public key and certificate blocks, by line index.
QList<bool> publicBodies(const QList<OCRLine>& lines)
{
    QList<bool> inside(lines.size(), false);
    const QList<qsizetype> order = byTop(lines);
    qsizetype i = 0;
    while (i < order.size()) {
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(lines[order[i]].raw));
        if (!publicBegin().matchesIn(norm) || !isFinite(lines[order[i]].rect)) {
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
        const qsizetype next = isFinite(block) ? blockEnd(lines, order, i + 1, keyBlockLines, SecretPatterns::pemEnd(),
                                                          block)
                                               : i + 1;
        // A begin line without a usable rectangle is not placed anywhere.
        if (isFinite(begin.rect) && begin.rect.width() > 0 && begin.rect.height() > 0) {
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

// A table header cell that names a secret: "Password", "API token",
// "secret_key", perhaps with a stray mark read after it (the closing
// separator read as "1"). A bare "Key" names the rows of a key/value table
// instead.
const CompiledPattern& secretColumn()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re((?i)^(?:[a-z]+[ _.\-])?(?:password|passwd|passphrase|pwd|pass|secret|token|(?:api|secret|access|private|auth|account)[ _\-]?key|apikey|credentials?)s?[_.]?(?: [1lI!\]\[])?$)re"),
        false);
    return pattern;
}

bool isColumnSeparator(QChar c)
{
    return c == u'|' || c == u'\u2502' || c == u'\u00A6';
}

// A rule of a table: dashes, pluses, colons, equals signs and separators.
bool isTableRule(QStringView raw)
{
    bool dash = false;
    for (QChar c : raw) {
        if (c == u'-' || c == u'=' || c == u'\u2500')
            dash = true;
        else if (!(c == u'+' || c == u':' || c == u' ' || isColumnSeparator(c)))
            return false;
    }
    return dash;
}

struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The blank-free pieces of a line between blanks and column separators.
QList<Span> cellWords(QStringView raw)
{
    QList<Span> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        const bool gap = i == raw.size() || raw[i] == u' ' || raw[i] == u'\t' || isColumnSeparator(raw[i]);
        if (gap && start >= 0) {
            words << Span{start, i - start};
            start = -1;
        } else if (!gap && start < 0) {
            start = i;
        }
    }
    return words;
}

// The cells of a table line, split at the separators, blanks trimmed;
// empty cells left out.
QList<Span> cellsOf(QStringView raw)
{
    QList<Span> cells;
    qsizetype from = 0;
    for (qsizetype k = 0; k <= raw.size(); ++k) {
        if (k < raw.size() && !isColumnSeparator(raw[k]))
            continue;
        qsizetype a = from;
        qsizetype b = k;
        while (a < b && raw[a].isSpace())
            ++a;
        while (b > a && raw[b - 1].isSpace())
            --b;
        if (b > a)
            cells << Span{a, b - a};
        from = k + 1;
    }
    return cells;
}

// Where a range of a line stands across the image: the recognizer's box, or
// the share of the line's width its text takes.
std::pair<double, double> across(const OCRLine& line, Span s)
{
    if (line.box)
        if (const auto box = line.box(s.start, s.length); box && isFinite(*box))
            return {box->left(), box->right()};
    const double total = double(std::max<qsizetype>(line.raw.size(), 1));
    const QRectF& r = line.rect;
    return {r.left() + double(s.start) / total * r.width(), r.left() + double(s.start + s.length) / total * r.width()};
}

// Values in a column of a text table (Markdown, a database client's
// output) whose header names a secret: the rows below hold the values with
// no name beside them.
void tableColumnFindings(const QList<OCRLine>& lines, const QList<QRectF>& ink, QSize imageSize, QList<SecretFinding>& out)
{
    const QList<qsizetype> order = byTop(lines);
    for (qsizetype i = 0; i < order.size(); ++i) {
        const OCRLine& header = lines[order[i]];
        const QString& raw = header.raw;
        // A header wider than a screen's line is no table's.
        if (raw.size() >= longLine || !isFinite(header.rect)
            || !std::any_of(raw.cbegin(), raw.cend(), isColumnSeparator))
            continue;
        const QList<Span> cells = cellsOf(raw);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString name = raw.sliced(cells[c].start, cells[c].length);
            if (!secretColumn().matchesIn(OCRNormalizer::normalize(name)))
                continue;
            const double charWidth = header.rect.width() / double(std::max<qsizetype>(raw.size(), 1));
            const double left = across(header, cells[c]).first - 1.5 * charWidth;
            const double right = c + 1 < cells.size() ? across(header, cells[c + 1]).first - 1.5 * charWidth
                                                      : std::numeric_limits<double>::infinity();
            const QString label = QCoreApplication::translate("SecretScanner", "value of %1").arg(name);
            const QString lower = name.toLower();
            const SecretFinding::Kind kind = lower.contains(u"pass") || lower.contains(u"pwd")
                                                 ? SecretFinding::Kind::password
                                                 : lower.contains(u"key") ? SecretFinding::Kind::apiKey
                                                                          : SecretFinding::Kind::token;
            double bottom = header.rect.bottom();
            for (qsizetype k = i + 1; k < order.size() && k <= i + tableRows; ++k) {
                const OCRLine& row = lines[order[k]];
                if (!isFinite(row.rect))
                    break;
                if (row.rect.top() - bottom > 2.5 * header.rect.height())
                    break;
                if (row.rect.top() < header.rect.bottom() - header.rect.height() / 2)
                    continue; // beside the header, not below it
                bottom = std::max(bottom, row.rect.bottom());
                if (row.raw.size() >= longLine || isTableRule(row.raw))
                    continue;
                // The cell in the header's place when the row has as many
                // cells; otherwise the words under the header's name (a
                // separator misread or an empty cell).
                std::optional<Span> value;
                if (const QList<Span> rowCells = cellsOf(row.raw); rowCells.size() == cells.size()) {
                    value = rowCells[c];
                } else {
                    for (const Span& w : cellWords(row.raw)) {
                        const auto [l, r] = across(row, w);
                        const double middle = (l + r) / 2;
                        if (middle < left || middle >= right)
                            continue;
                        value = value ? Span{value->start, w.start + w.length - value->start} : w;
                    }
                }
                if (!value)
                    continue;
                const QString text = row.raw.sliced(value->start, value->length);
                if (!SecretValidator::acceptsValue(OCRNormalizer::normalize(text), name, false))
                    continue;
                if (auto f = findingAt(row, value->start, value->length, label, kind, ink, imageSize))
                    out << *f;
            }
        }
    }
}

double area(const QRectF& r)
{
    return r.width() * r.height();
}

// A finding at least half covered by a larger one is the same secret found
// twice; the larger stays.
QList<SecretFinding> deduplicated(QList<SecretFinding> all)
{
    std::stable_sort(all.begin(), all.end(),
                     [](const SecretFinding& a, const SecretFinding& b) { return area(a.rect) > area(b.rect); });
    QList<SecretFinding> kept;
    for (const SecretFinding& f : std::as_const(all)) {
        const double own = area(f.rect);
        const bool covered = std::any_of(kept.cbegin(), kept.cend(), [&](const SecretFinding& k) {
            const QRectF common = k.rect.intersected(f.rect);
            return !common.isNull() && area(common) >= own / 2;
        });
        if (!covered)
            kept << f;
    }
    return kept;
}

} // namespace

// A hit that runs to the end of its line may be the start of a stand-in
// the screen wrapped (the documented sample token, whose telling part is on
// the next row): judged with the row below joined on.
bool wrapsIntoStandIn(const QList<OCRLine>& lines, qsizetype l, const Hit& hit)
{
    const OCRLine& a = lines[l];
    // The one documented example long enough to be wrapped is the sample
    // web token.
    if (!QStringView(a.raw).sliced(hit.range.start).startsWith(u"eyJ"))
        return false;
    QStringView rest = QStringView(a.raw).sliced(hit.range.end());
    while (!rest.isEmpty() && QStringView(u"\"'` ").contains(rest.front()))
        rest = rest.sliced(1);
    if (!rest.isEmpty() || !isFinite(a.rect) || a.raw.isEmpty())
        return false;
    const double reach = nextLineReach * (a.rect.width() / double(a.raw.size()));
    std::optional<qsizetype> best;
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QRectF& b = lines[j].rect;
        if (j == l || !isFinite(b) || !(b.top() > a.rect.top() + a.rect.height() / 2)
            || !(b.top() < a.rect.bottom() + a.rect.height()) || !(std::abs(b.left() - a.rect.left()) <= reach))
            continue;
        if (!best || b.top() < lines[*best].rect.top())
            best = j;
    }
    if (!best)
        return false;
    const QString joined = scannedText(QStringView(a.raw).sliced(hit.range.start)) + scannedText(lines[*best].raw);
    return SecretValidator::isDocumentedExample(joined);
}

QList<SecretFinding> findings(const QList<OCRLine>& lines, QSize imageSize)
{
    QList<SecretFinding> all;
    // The random look of a public key's or certificate's body is not a
    // secret's; only the rules that name a secret run there.
    const QList<bool> publicBody = publicBodies(lines);
    const QList<QRectF> ink = inkOf(lines);
    // A loose random token of a line comes after the named findings: where
    // it covers the same place as a wrapped value's piece, the piece's name
    // ("GitHub token (continued)") is the one kept.
    QList<SecretFinding> loose;
    for (qsizetype l = 0; l < lines.size(); ++l)
        for (const Hit& hit : hits(lines[l].raw))
            if (!(publicBody[l] && hit.priority <= 1) && !wrapsIntoStandIn(lines, l, hit))
                if (auto f = findingAt(lines[l], hit.range.start, hit.range.length, hit.label, hit.kind, ink, imageSize))
                    (hit.priority <= 1 ? loose : all) << *f;
    wrappedFindings(lines, publicBody, ink, imageSize, all);
    privateKeyBlocks(lines, ink, imageSize, all);
    tableColumnFindings(lines, ink, imageSize, all);
    all << loose;
    return deduplicated(std::move(all));
}

bool mayBeKeyBlockLine(const OCRLine& line)
{
    const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(line.raw));
    const QStringView t = trimmedBlanks(norm);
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
    return base64 >= keyBodyLine;
}

} // namespace tolvan::SecretScanner
