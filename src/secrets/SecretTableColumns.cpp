// Secrets in a column of a text table whose header names them.
#include "secrets/SecretFindingsParts.h"

#include "secrets/CompiledPattern.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretScanner.h"
#include "secrets/SecretValidator.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace tolvan::SecretScanner::FindingParts {

namespace {

constexpr qsizetype tableRows = 60;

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
        if (const auto box = line.box(s.start, s.length); box && isFiniteRect(*box))
            return {box->left(), box->right()};
    const double total = double(std::max<qsizetype>(line.raw.size(), 1));
    const QRectF& r = line.rect;
    return {r.left() + double(s.start) / total * r.width(), r.left() + double(s.start + s.length) / total * r.width()};
}

// Values in a column of a text table (Markdown, a database client's
// output) whose header names a secret: the rows below hold the values with
// no name beside them.

} // namespace

void tableColumnFindings(const QList<OCRLine>& lines, const QList<QRectF>& ink, QSize imageSize, QList<SecretFinding>& out)
{
    const QList<qsizetype> order = byTop(lines);
    for (qsizetype i = 0; i < order.size(); ++i) {
        const OCRLine& header = lines[order[i]];
        const QString& raw = header.raw;
        // A header wider than a screen's line is no table's.
        if (raw.size() >= longLine || !isFiniteRect(header.rect)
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
                if (!isFiniteRect(row.rect))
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
                const QString text = OCRNormalizer::normalize(row.raw.sliced(value->start, value->length));
                if (!SecretValidator::acceptsValue(text, name, false))
                    continue;
                // Filler typed in a key's place; under a password it may be
                // the password.
                if (kind != SecretFinding::Kind::password && SecretValidator::isTypedFiller(text))
                    continue;
                if (auto f = findingAt(row, value->start, value->length, label, kind, ink, imageSize))
                    out << *f;
            }
        }
    }
}

} // namespace tolvan::SecretScanner::FindingParts
