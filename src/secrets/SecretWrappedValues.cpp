// Values that the screen wrapped over lines: a line that ends in a token,
// joined with the line below that opens with one, scanned as one text and
// covered piece by piece.
#include "secrets/SecretFindingsParts.h"

#include "secrets/CompiledPattern.h"
#include "secrets/SecretLookAlikes.h"
#include "secrets/SecretScanner.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvan::SecretScanner::FindingParts {

namespace {

constexpr qsizetype shortestRow = 8;
constexpr qsizetype separatorRun = 4;
constexpr qsizetype longestChain = 4;
// How many character widths short of the widest line a row may end and
// still be one the screen wrapped (an editor wraps at a blank).
constexpr double wrapMargin = 6;
// How far back from a line's end a value that has just begun is looked for.
constexpr qsizetype openValueTail = 96;
// How many rows of one token a named value is followed through past its
// chain: a kube config's key data in a terminal of 80 columns.
constexpr int longValueRows = 60;

bool isTokenUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
           || u == u'+' || u == u'/' || u == u'.' || u == u'-';
}

} // namespace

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

namespace {

bool hasLetter(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); });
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
        const QStringView piece = rest.sliced(start, end - start);
        const QStringView after = rest.sliced(end + 1, next - end - 1);
        // The few units of the value that the screen left before a blank
        // read for a "_" or "-" ("41B zEGG8mm…"): short, but never a line
        // number, and followed by a long piece.
        const bool shortLead = start == 0 && piece.size() < 4 && hasLetter(piece) && after.size() >= shortestRow;
        if (!(isTokenPiece(piece) || shortLead) || !isTokenPiece(after))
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
// wrapped a few characters before its end, perhaps closed by a quote and
// the punctuation of the code or data around it ("Qj\" },", "AY-2\");").
const CompiledPattern& shortTail()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re(^[A-Za-z0-9_+/.\-]{1,7}={0,2}["'`]?(?: ?[,;)}\]>]){0,4}$)re"), false);
    return pattern;
}

const CompiledPattern& shortQuotedEnd()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[A-Za-z0-9_+/.\-]{1,7}={0,2}(?=["'`]))re"), false);
    return pattern;
}

// The end of a line where a value has just begun: a name set ("AccountKey=",
// "token: \"") and at most the value's first few units, or in a connection
// string of "Name=value;" pairs the first units of the next pair's name
// (";Acco", perhaps with a "-" read at the cut). The value goes on below, however short its start here.
const CompiledPattern& openValueEnd()
{
    static const CompiledPattern pattern(
        QStringLiteral(R"re((?:(?<![A-Za-z0-9_.\-])[A-Za-z_][A-Za-z0-9_.\-]* ?[=:] ?["'`]?[A-Za-z0-9_+/.\-]{0,19}|=[^;\s]*;[A-Za-z]{1,19}-?)$)re"),
        false);
    return pattern;
}

// A line that opens with the rest of a name and its "=" ("untKey=Yb9…"):
// it goes on a name that the line above cut, and nothing else.
const CompiledPattern& nameRestOpening()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[A-Za-z][A-Za-z0-9]{0,18}=(?=[A-Za-z0-9+/]))re"), false);
    return pattern;
}

// An editor's line number in front of the text ("180 "): where a soft-wrapped
// row below starts is measured from the text after it.
const CompiledPattern& lineNumberOpening()
{
    static const CompiledPattern pattern(QStringLiteral(R"re(^[0-9]{1,5} (?=\S))re"), false);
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

struct WrapRow {
    const OCRLine* line = nullptr;
    qsizetype index = 0; // of the line
    qsizetype length = 0;
    qsizetype trailing = 0;
    bool cutAtSeparator = false;
    // Units of stray marks before the opening token; the token and the
    // joined text start after them.
    qsizetype skip = 0;
    qsizetype leading = 0;
    // The line ends where a value has just begun (openValueEnd).
    bool openValue = false;
    // The line ends in the first units of a connection string's next name.
    bool cutName = false;
    // Units of the rest of a cut name that the line opens with, its "="
    // included (nameRestOpening); 0 when it opens otherwise.
    qsizetype nameRest = 0;
    // The left edge of the text after an editor's line number, or of the line.
    double textLeft = 0;
};

// The token that opens a line, past any stray marks: its length, and how
// many units were skipped before it. A short token counts only when it is
// the whole line.
void opening(QStringView raw, QStringView norm, WrapRow& row)
{
    const auto measure = [&](qsizetype skip) {
        const QStringView rest = norm.sliced(skip);
        if (const auto m = tailAtStart().match(rest))
            return m->capturedLength(0);
        // The last few units of a quoted value, its closing quote and more
        // of the line after it ("Qj\", \"expires_in\": 3599}").
        if (const auto m = shortQuotedEnd().match(rest))
            return m->capturedLength(0);
        if (shortTail().matchesIn(rest)) {
            // The piece's own units, without the punctuation after it.
            qsizetype end = 0;
            while (end < rest.size() && (isTokenUnit(rest[end]) || rest[end] == u'='))
                ++end;
            return end;
        }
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

// A row that is one token of at least longToken units from its start (past
// any stray marks) to its end.
bool isWholeToken(const WrapRow& row)
{
    return row.skip + row.leading == row.length && row.leading >= longToken;
}

// The row that continues row r: the nearest row below it, starting near its
// left edge, that opens with a token.
std::optional<qsizetype> below(const QList<WrapRow>& rows, qsizetype r)
{
    const QRectF& a = rows[r].line->rect;
    const double reach = nextLineReach * (a.width() / double(rows[r].length));
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const WrapRow& c = rows[i];
        const QRectF& b = c.line->rect;
        if (c.leading <= 0 && !(rows[r].cutName && c.nameRest > 0))
            continue;
        if (!(b.top() > a.top() + a.height() / 2) || !(b.top() < a.bottom() + a.height()))
            continue;
        // An editor wraps a row to the line's indent, past its number.
        if (!(std::abs(b.left() - a.left()) <= reach) && !(std::abs(b.left() - rows[r].textLeft) <= reach))
            continue;
        if (!best || b.top() < rows[*best].line->rect.top())
            best = i;
    }
    return best;
}

} // namespace

void wrappedFindings(const QList<OCRLine>& lines, const QList<bool>& publicBody, const QList<QRectF>& ink, QSize imageSize,
                     QList<SecretFinding>& out, QList<TextRange>& standIns)
{
    standIns = QList<TextRange>(lines.size());
    // The right edge of the widest line: a terminal or an editor wraps a
    // row there, and only there may a value that has just begun go on.
    double widest = -std::numeric_limits<double>::infinity();
    for (const OCRLine& line : lines)
        if (isFiniteRect(line.rect))
            widest = std::max(widest, line.rect.right());
    QList<WrapRow> rows;
    QList<bool> rowInPublic;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const OCRLine& line = lines[l];
        const QString norm = scannedText(CompiledPattern::withoutLoneSurrogates(line.raw));
        if (norm.size() != line.raw.size() || norm.isEmpty())
            continue;
        WrapRow row;
        row.line = &line;
        row.index = l;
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
            } else if (row.trailing < longToken
                       && (line.rect.right() >= widest - wrapMargin * line.rect.width() / double(norm.size())
                           || lineNumberOpening().matchesIn(norm))) {
                // An editor soft-wraps a numbered line at a blank, well short
                // of its edge; the rows it wraps carry no number.
                // The name and the start of its value stand in the line's
                // last units; a long line is not searched from its start.
                const QStringView end = QStringView(norm).last(std::min<qsizetype>(norm.size(), openValueTail));
                if (const auto m = openValueEnd().match(end)) {
                    row.cutName = end[m->capturedStart(0)] == u'=';
                    row.openValue = row.cutName || !row.cutAtSeparator;
                }
            }
        }
        if (const auto m = nameRestOpening().match(norm))
            row.nameRest = m->capturedLength(0);
        if (row.leading == 0 && row.trailing < separatorRun && !row.openValue && row.nameRest == 0)
            continue;
        row.textLeft = line.rect.left();
        if (const auto number = lineNumberOpening().match(norm)) {
            const qsizetype at = number->capturedLength(0);
            const std::optional<QRectF> box = line.box ? line.box(at, norm.size() - at) : std::nullopt;
            row.textLeft = box && isFiniteRect(*box)
                               ? box->left()
                               : line.rect.left() + double(at) / double(norm.size()) * line.rect.width();
        }
        rows << row;
        rowInPublic << publicBody[l];
    }

    // The rows a value at the end of row r runs on to, r first; each
    // built once (finding the row below looks at every row).
    QList<QList<qsizetype>> chains(rows.size());
    const auto chainFrom = [&](qsizetype r) -> const QList<qsizetype>& {
        QList<qsizetype>& chain = chains[r];
        if (!chain.isEmpty())
            return chain;
        chain << r;
        while (chain.size() < longestChain) {
            const auto next = below(rows, chain.back());
            if (!next)
                break;
            chain << *next;
            const WrapRow& added = rows[*next];
            // The value goes on past a row that is one token from start to
            // end, or past the rest of a cut name and then one token.
            const bool wholeToken = isWholeToken(added);
            const bool nameThenToken = chain.size() == 2 && rows[r].cutName && added.nameRest > 0
                                       && added.nameRest + added.trailing == added.length && added.trailing >= longToken;
            if (!(wholeToken || nameThenToken))
                break;
        }
        return chain;
    };

    // A documented sample (the web token of the docs) that the screen
    // wrapped is a sample on every row: no row of it is covered, neither by
    // its own loose token nor by a chain that starts inside it.
    QList<bool> standInStarts(rows.size(), false);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (rows[r].trailing < longToken)
            continue;
        const QList<qsizetype> chain = chainFrom(r);
        if (chain.size() < 2)
            continue;
        const WrapRow& first = rows[r];
        // The token's run, and the "=" passed at its end.
        const QString firstText = scannedText(first.line->raw);
        qsizetype runEnd = firstText.size();
        for (int passed = 0; passed < 2 && runEnd > 0 && firstText[runEnd - 1] == u'='; ++passed)
            --runEnd;
        const qsizetype from = runEnd - first.trailing;
        QString token = firstText.sliced(from);
        for (qsizetype k = 1; k < chain.size(); ++k) {
            const WrapRow& row = rows[chain[k]];
            token += scannedText(QStringView(row.line->raw).sliced(row.skip, row.leading));
        }
        if (!SecretValidator::isDocumentedExample(token))
            continue;
        standIns[first.index] = TextRange{from, first.length - from};
        for (qsizetype k = 1; k < chain.size(); ++k) {
            const WrapRow& row = rows[chain[k]];
            standIns[row.index] = TextRange{row.skip, row.leading};
            standInStarts[chain[k]] = true;
        }
    }
    const auto inStandIn = [&](qsizetype row, qsizetype start, qsizetype length) {
        const TextRange& s = standIns[rows[row].index];
        return s.length > 0 && start < s.end() && start + length > s.start;
    };

    for (qsizetype r = 0; r < rows.size(); ++r) {
        // A chain opened by a value that has only begun on its line holds
        // what a rule or a name says is a secret, never a loose token.
        const bool opened = rows[r].openValue;
        if (!(rows[r].trailing >= longToken || rows[r].cutAtSeparator || opened))
            continue;
        const QList<qsizetype> chain = chainFrom(r);
        if (chain.size() < 2 || standInStarts[r])
            continue;
        const bool inPublic = std::any_of(chain.cbegin(), chain.cend(), [&](qsizetype i) { return rowInPublic[i]; });

        // Each row after the first joins without its stray opening marks.
        // Recognition may read a "_" at the right edge of a wrapped row
        // where the value has none, or a "-" after a cut name; when the join as read holds no value
        // across rows, it is tried again without that mark.
        const auto joinedHits = [&](bool dropEdgeMark) {
            QString joined;
            QList<qsizetype> starts;
            for (qsizetype k = 0; k < chain.size(); ++k) {
                starts << joined.size();
                const WrapRow& row = rows[chain[k]];
                QStringView piece = QStringView(row.line->raw).sliced(k == 0 ? 0 : row.skip);
                if (dropEdgeMark && k + 1 < chain.size() && piece.size() > 1
                    && (piece.back() == u'_' || (row.cutName && piece.back() == u'-')))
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
            if (hit.priority <= 1 && (inPublic || opened))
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
            // After a name that ends its line the value may start the row
            // below whole; it is the name's, which that row alone lacks.
            const qsizetype nameRest = rows[chain[0]].cutName ? rows[chain[1]].nameRest : 0;
            const bool startsBelowItsName = opened && parts.size() == 1 && parts[0].row == 1 && parts[0].start <= nameRest;
            if (parts.size() < 2 && !startsBelowItsName)
                continue;
            // The token that opens the last line is covered whole.
            Part& last = parts.back();
            const WrapRow& lastRow = rows[chain[last.row]];
            if (last.start == 0 && last.length < lastRow.leading)
                last.length = lastRow.leading;
            if (std::any_of(parts.cbegin(), parts.cend(), [&](const Part& part) {
                    return inStandIn(chain[part.row], skipOf(part.row) + part.start, part.length);
                }))
                continue;
            for (qsizetype p = 0; p < parts.size(); ++p) {
                const QString label =
                    p == 0 ? hit.label : QCoreApplication::translate("SecretScanner", "%1 (continued)").arg(hit.label);
                const Part& part = parts[p];
                if (auto f = findingAt(*rows[chain[part.row]].line, skipOf(part.row) + part.start, part.length, label,
                                       hit.kind, ink, imageSize))
                    out << *f;
            }
            // A named value that fills the chain's last row goes on below
            // as far as rows of one token go on (a kube config's key data,
            // a long access token in a narrow terminal): each such row, and
            // the token that opens the row after them, is the value's.
            const bool fillsLast = last.row == chain.size() - 1 && last.start == 0 && isWholeToken(lastRow);
            if (chain.size() < longestChain || hit.priority < 2 || !fillsLast)
                continue;
            const QString continued = QCoreApplication::translate("SecretScanner", "%1 (continued)").arg(hit.label);
            qsizetype at = chain.back();
            for (int more = 0; more < longValueRows; ++more) {
                const auto next = below(rows, at);
                if (!next || rows[*next].leading <= 0 || inStandIn(*next, rows[*next].skip, rows[*next].leading))
                    break;
                const WrapRow& row = rows[*next];
                if (auto f = findingAt(*row.line, row.skip, row.leading, continued, hit.kind, ink, imageSize))
                    out << *f;
                if (!isWholeToken(row))
                    break;
                at = *next;
            }
        }
    }
}
} // namespace tolvan::SecretScanner::FindingParts
