#include "secrets/SecretText.h"

#include "secrets/ImageText.h"

#include <algorithm>

namespace tolvan::SecretText {

namespace {

using SecretScanner::TextRange;

// The rules read a line of up to maxLineLength units, and one from longLine
// on only with the rules that need no name beside the value. A longer text
// is read in windows that overlap by half: first of the width every rule
// reads, then of the widest a line may be, so that a secret up to half a
// window long lies whole in one of them.
void ruleHits(QStringView text, QList<TextRange>& out)
{
    const auto pass = [&](qsizetype window) {
        const qsizetype step = window / 2;
        for (qsizetype start = 0;; start += step) {
            const qsizetype length = std::min(window, text.size() - start);
            for (const SecretScanner::Hit& hit : SecretScanner::hits(text.sliced(start, length)))
                out.append({start + hit.range.start, hit.range.length});
            if (start + length >= text.size())
                return;
        }
    };
    const qsizetype everyRule = SecretScanner::longLine - 1;
    pass(everyRule);
    if (text.size() > everyRule)
        pass(SecretScanner::maxLineLength);
}

// Where `text` shows `value` whole, or a piece of it at least
// shortestPiece units long: the maximal runs along each diagonal of the two
// texts.
void pieces(const QString& text, const QString& value, qsizetype index, QList<Shown>& out)
{
    const qsizetype n = text.size();
    const qsizetype m = value.size();
    const qsizetype needed = std::min(m, shortestPiece);
    for (qsizetype d = -(m - 1); d < n; ++d) {
        qsizetype i = std::max<qsizetype>(d, 0);
        qsizetype j = i - d;
        qsizetype run = 0;
        for (; i < n && j < m; ++i, ++j) {
            if (text[i] == value[j]) {
                ++run;
                continue;
            }
            if (run >= needed)
                out.append({{i - run, run}, index});
            run = 0;
        }
        if (run >= needed)
            out.append({{i - run, run}, index});
    }
}

// The ellipses of a text: "…", or a run of two or more ".".
QList<TextRange> ellipses(const QString& text)
{
    QList<TextRange> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\u2026') {
            out.append({i, 1});
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && text[j] == u'.')
            ++j;
        if (j - i >= 2)
            out.append({i, j - i});
        i = std::max(i, j - 1);
    }
    return out;
}

// The start of `value` just before an ellipsis and its end just after one.
void edges(const QString& text, const QList<TextRange>& cuts, const QString& value, qsizetype index,
           QList<Shown>& out)
{
    const QStringView t(text);
    const QStringView v(value);
    for (const TextRange& cut : cuts) {
        for (qsizetype k = std::min(cut.start, v.size()); k >= shortestEdge; --k)
            if (t.sliced(cut.start - k, k) == v.first(k)) {
                out.append({{cut.start - k, k}, index});
                break;
            }
        for (qsizetype k = std::min(t.size() - cut.end(), v.size()); k >= shortestEdge; --k)
            if (t.sliced(cut.end(), k) == v.last(k)) {
                out.append({{cut.end(), k}, index});
                break;
            }
    }
}

} // namespace

QList<Shown> shown(QStringView text, const QStringList& values)
{
    QList<Shown> out;
    if (text.isEmpty() || values.isEmpty())
        return out;
    const QString read = SecretScanner::scannedText(text);
    const QList<TextRange> cuts = ellipses(read);
    QStringList seen;
    for (qsizetype v = 0; v < values.size(); ++v) {
        const QString value = SecretScanner::scannedText(values[v]);
        if (value.size() < shortestValue || seen.contains(value))
            continue;
        seen.append(value);
        pieces(read, value, v, out);
        edges(read, cuts, value, v, out);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Shown& a, const Shown& b) { return a.range.start < b.range.start; });
    return out;
}

QList<TextRange> places(QStringView text, const QStringList& found)
{
    QList<TextRange> all;
    if (text.isEmpty())
        return all;
    ruleHits(text, all);
    for (const Shown& s : shown(text, found))
        all.append(s.range);
    std::sort(all.begin(), all.end(),
              [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    QList<TextRange> merged;
    for (const TextRange& r : std::as_const(all)) {
        if (r.length <= 0)
            continue;
        if (!merged.isEmpty() && r.start <= merged.back().end()) {
            TextRange& last = merged.back();
            last.length = std::max(last.end(), r.end()) - last.start;
            continue;
        }
        merged.append(r);
    }
    return merged;
}

QString masked(const QString& text, const QStringList& found)
{
    const QList<TextRange> hidden = places(text, found);
    if (hidden.isEmpty())
        return text;
    QString out;
    qsizetype at = 0;
    for (const TextRange& r : hidden) {
        out += QStringView(text).sliced(at, r.start - at);
        out += ImageText::hiddenMarker;
        at = r.end();
    }
    out += QStringView(text).sliced(at);
    return out;
}

} // namespace tolvan::SecretText
