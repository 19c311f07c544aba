// Secrets on an image: hits placed as rectangles, values that wrap over
// lines, private-key blocks, and one finding per place.
#include "secrets/SecretScanner.h"

#include "foundation/Graphemes.h"
#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretPatterns.h"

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
// A line of Base64 at least this long may be a key's body line.
constexpr qsizetype keyBodyLine = 40;

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The box widened by the safety margins (a quarter of its height, at least 4
// pixels, on the sides; a fifth, at least 3, above and below) and clipped to
// the image. Nothing when that leaves no area.
std::optional<QRectF> paintArea(const QRectF& box, QSize imageSize)
{
    if (!isFinite(box) || imageSize.width() <= 0 || imageSize.height() <= 0)
        return std::nullopt;
    const double h = box.height();
    const double dx = std::max(0.25 * h, 4.0);
    const double dy = std::max(0.2 * h, 3.0);
    const QRectF clipped =
        box.adjusted(-dx, -dy, dx, dy).intersected(QRectF(0, 0, imageSize.width(), imageSize.height()));
    if (!isFinite(clipped) || !(clipped.width() > 0) || !(clipped.height() > 0))
        return std::nullopt;
    return clipped;
}

bool splitsSurrogatePair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

std::optional<SecretFinding> findingAt(const OCRLine& line, qsizetype start, qsizetype length, const QString& label,
                                       SecretFinding::Kind kind, QSize imageSize)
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
    const std::optional<QRectF> area = paintArea(*box, imageSize);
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
// passed over and not counted.
qsizetype trailingRun(QStringView norm)
{
    qsizetype end = norm.size();
    for (int passed = 0; passed < 2 && end > 0 && norm[end - 1] == u'='; ++passed)
        --end;
    qsizetype start = end;
    while (start > 0 && !norm[start - 1].isSurrogate() && isTokenUnit(norm[start - 1]))
        --start;
    return end - start;
}

const CompiledPattern& tailAtStart()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[A-Za-z0-9_+/.\-]{8,}={0,2}(?=$|["'`,;)}\]>\\&#?]))re"),
                                         false);
    return pattern;
}

struct Row {
    const OCRLine* line = nullptr;
    qsizetype length = 0;
    qsizetype trailing = 0;
    bool cutAtSeparator = false;
    qsizetype leading = 0;
};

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

void wrappedFindings(const QList<OCRLine>& lines, QSize imageSize, QList<SecretFinding>& out)
{
    QList<Row> rows;
    for (const OCRLine& line : lines) {
        const QString norm = CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(line.raw));
        if (norm.size() != line.raw.size() || norm.size() < shortestRow)
            continue;
        Row row;
        row.line = &line;
        row.length = norm.size();
        if (const auto m = tailAtStart().match(norm))
            row.leading = m->capturedLength(0);
        row.trailing = trailingRun(norm);
        row.cutAtSeparator = row.trailing >= separatorRun && (norm.back() == u'-' || norm.back() == u'_');
        rows << row;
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
            if (!(added.leading == added.length && added.length >= longToken))
                break;
        }
        if (chain.size() < 2)
            continue;

        QString joined;
        QList<qsizetype> starts;
        for (qsizetype i : std::as_const(chain)) {
            starts << joined.size();
            joined += rows[i].line->raw;
        }
        starts << joined.size();

        for (const Hit& hit : hits(joined)) {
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
                if (auto f = findingAt(*rows[chain[part.row]].line, part.start, part.length, label, hit.kind,
                                       imageSize))
                    out << *f;
            }
        }
    }
}

// A body line of a key block, judged without its blanks: recognition often
// puts a space inside a line of Base64, and the block must not end there.
// Nor at a character it misread ("@" for "0", "£" for "f"): a line may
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

void privateKeyBlocks(const QList<OCRLine>& lines, QSize imageSize, QList<SecretFinding>& out)
{
    // By top edge; a line without a usable top sorts last.
    const auto top = [](const OCRLine& l) {
        const double t = l.rect.top();
        return std::isfinite(t) ? t : std::numeric_limits<double>::infinity();
    };
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return top(lines[a]) < top(lines[b]); });

    const auto normalized = [&](qsizetype i) {
        return CompiledPattern::withoutLoneSurrogates(OCRNormalizer::normalize(lines[order[i]].raw));
    };
    qsizetype i = 0;
    while (i < order.size()) {
        const OCRLine& begin = lines[order[i]];
        if (!SecretPatterns::pemBegin().matchesIn(normalized(i))) {
            ++i;
            continue;
        }
        QRectF block = begin.rect;
        qsizetype next = i + 1;
        for (int looked = 0; looked < keyBlockLines && next < order.size(); ++looked) {
            const OCRLine& line = lines[order[next]];
            const QString norm = normalized(next);
            const QStringView t = trimmedBlanks(norm);
            if (!isFinite(line.rect))
                break;
            if (SecretPatterns::pemEnd().matchesIn(t)) {
                block = block.united(line.rect);
                ++next;
                break;
            }
            if (!isKeyBody(t))
                break;
            if (line.rect.top() - block.bottom() >= 2 * line.rect.height())
                break;
            block = block.united(line.rect);
            ++next;
        }
        // A begin line without a usable rectangle is not placed anywhere.
        if (isFinite(begin.rect) && begin.rect.width() > 0 && begin.rect.height() > 0) {
            if (const auto area = paintArea(block, imageSize)) {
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

QList<SecretFinding> findings(const QList<OCRLine>& lines, QSize imageSize)
{
    QList<SecretFinding> all;
    for (const OCRLine& line : lines)
        for (const Hit& hit : hits(line.raw))
            if (auto f = findingAt(line, hit.range.start, hit.range.length, hit.label, hit.kind, imageSize))
                all << *f;
    wrappedFindings(lines, imageSize, all);
    privateKeyBlocks(lines, imageSize, all);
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
