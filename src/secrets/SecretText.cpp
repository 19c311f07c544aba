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

// The ellipses of a text: "…", or a run of two or more "."; the first
// `most` of them.
QList<TextRange> ellipses(QStringView text, qsizetype most)
{
    QList<TextRange> out;
    for (qsizetype i = 0; i < text.size() && out.size() < most; ++i) {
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

} // namespace

ValueFinder::ValueFinder(const QStringList& values)
{
    QStringList seen;
    for (qsizetype v = 0; v < values.size(); ++v) {
        QString value = SecretScanner::scannedText(values[v]);
        if (value.size() < shortestValue || seen.contains(value))
            continue;
        seen.append(value);
        const qsizetype at = m_values.size();
        for (qsizetype i = 0; i + shortestPiece <= value.size(); ++i) {
            QList<qsizetype>& holders = m_pieces[value.mid(i, shortestPiece)];
            if (holders.isEmpty() || holders.back() != at)
                holders.append(at);
        }
        m_values.append({std::move(value), v});
    }
}

QList<Shown> ValueFinder::shown(QStringView text) const
{
    QList<Shown> out;
    if (m_values.isEmpty() || text.isEmpty())
        return out;
    const QString read = SecretScanner::scannedText(text);
    const QStringView t(read);

    // Pieces of the longer values: the runs of places where one of their
    // pieces starts, each run as long as the pieces it chains.
    if (!m_pieces.isEmpty()) {
        // The open run of each value: where it started and where it ends.
        QHash<qsizetype, TextRange> open;
        const auto close = [&](qsizetype v) {
            out.append({open.value(v), m_values[v].index});
            open.remove(v);
        };
        for (qsizetype i = 0; i + shortestPiece <= t.size(); ++i) {
            const auto found = m_pieces.constFind(t.sliced(i, shortestPiece).toString());
            if (found == m_pieces.cend())
                continue;
            for (const qsizetype v : *found) {
                auto run = open.find(v);
                if (run != open.end() && run->end() >= i) {
                    run->length = i + shortestPiece - run->start;
                    continue;
                }
                if (run != open.end())
                    close(v);
                open.insert(v, {i, shortestPiece});
            }
        }
        for (const qsizetype v : open.keys())
            close(v);
    }
    const QList<TextRange> cuts = ellipses(t, maxEllipses);
    for (const Value& value : m_values) {
        const QStringView v(value.text);
        // A short value counts only whole.
        if (v.size() < shortestPiece)
            for (qsizetype at = t.indexOf(v); at >= 0; at = t.indexOf(v, at + 1))
                out.append({{at, v.size()}, value.index});
        for (const TextRange& cut : cuts) {
            for (qsizetype k = std::min(cut.start, v.size()); k >= shortestEdge; --k)
                if (t.sliced(cut.start - k, k) == v.first(k)) {
                    out.append({{cut.start - k, k}, value.index});
                    break;
                }
            for (qsizetype k = std::min(t.size() - cut.end(), v.size()); k >= shortestEdge; --k)
                if (t.sliced(cut.end(), k) == v.last(k)) {
                    out.append({{cut.end(), k}, value.index});
                    break;
                }
        }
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
    for (const Shown& s : ValueFinder(found).shown(text))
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
