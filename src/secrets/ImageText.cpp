#include "secrets/ImageText.h"

#include "foundation/Graphemes.h"
#include "secrets/OCRNormalizer.h"
#include "secrets/SecretScanner.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tolvan::ImageText {

namespace {

using SecretScanner::TextRange;
using SecretScanner::words;

constexpr float minConfidence = 0.4f;
constexpr qsizetype outputLimit = 6000;
constexpr int maxIndent = 60;
constexpr int maxGap = 12;

struct Piece {
    QRectF rect;
    QString text;
    qsizetype length = 0;
    bool isMarker = false;
};

qsizetype characters(QStringView text)
{
    return Graphemes(text).size();
}

template <typename T>
T medianOf(QList<T> values)
{
    if (values.isEmpty())
        return T{};
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool isCutOff(const OCRLine& line, const QRectF& bounds, double medianHeight)
{
    const QRectF& r = line.rect;
    if ((r.top() <= bounds.top() + 3 || r.bottom() >= bounds.bottom() - 3) && r.height() < 0.8 * medianHeight)
        return true;
    if (r.left() > bounds.left() + 3 && r.right() < bounds.right() - 3)
        return false;
    qsizetype visible = 0;
    qsizetype letters = 0;
    const Graphemes g(line.raw);
    for (qsizetype i = 0; i < g.size(); ++i) {
        if (!QStringView(g.at(i)).trimmed().isEmpty())
            ++visible;
        if (g.isLetter(i))
            ++letters;
    }
    return visible <= 5 && letters >= 2;
}

QString masking(const OCRLine& line, const QList<QRectF>& hiding, QSet<qsizetype>& touched)
{
    if (std::none_of(hiding.begin(), hiding.end(), [&](const QRectF& h) { return h.intersects(line.rect); }))
        return line.raw;
    const QList<TextRange> found = words(line.raw);
    QList<bool> flags(line.raw.size(), false);
    bool any = false;
    for (const TextRange& w : found) {
        const std::optional<QRectF> box = line.box ? line.box(w.start, w.length) : std::nullopt;
        if (!box || box->width() <= 0)
            continue;
        const double step = box->width() / double(w.length);
        const double midY = box->center().y();
        for (qsizetype i = 0; i < hiding.size(); ++i) {
            const QRectF& h = hiding[i];
            if (!(h.top() <= midY && midY <= h.bottom()))
                continue;
            for (qsizetype l = 0; l < w.length; ++l) {
                const double x = box->left() + step * (double(l) + 0.5);
                if (h.left() <= x && x <= h.right()) {
                    flags[w.start + l] = true;
                    touched.insert(i);
                    any = true;
                }
            }
        }
    }
    if (!any)
        return line.raw;
    for (qsizetype k = 0; k + 1 < found.size(); ++k) {
        const qsizetype lastOfFirst = found[k].start + found[k].length - 1;
        const qsizetype firstOfNext = found[k + 1].start;
        if (flags[lastOfFirst] && flags[firstOfNext])
            for (qsizetype j = lastOfFirst; j < firstOfNext; ++j)
                flags[j] = true;
    }
    QString out;
    qsizetype i = 0;
    while (i < line.raw.size()) {
        qsizetype j = i;
        while (j < line.raw.size() && flags[j] == flags[i])
            ++j;
        if (flags[i])
            out += hiddenMarker;
        else
            out += QStringView(line.raw).sliced(i, j - i);
        i = j;
    }
    return out;
}

QString repaired(const QString& text)
{
    static const QRegularExpression dashInsideWord(QStringLiteral("(?<=[A-Za-z0-9])[—–‑‒−](?=[A-Za-z0-9])"));
    QString out = text;
    const QList<TextRange> found = words(text);
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        QString word = text.sliced(it->start, it->length);
        if (OCRNormalizer::isLatinWithLookalikes(word))
            word = OCRNormalizer::normalize(word);
        word.replace(dashInsideWord, QStringLiteral("-"));
        out.replace(it->start, it->length, word);
    }
    return out;
}

bool onlySpacesAndTabs(const QString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

QStringList layout(QList<Piece> pieces)
{
    QList<double> heights;
    QList<double> widths;
    double margin = std::numeric_limits<double>::max();
    for (const Piece& p : pieces)
        if (!p.isMarker) {
            heights.append(p.rect.height());
            widths.append(p.rect.width() / double(std::max<qsizetype>(p.length, 1)));
            margin = std::min(margin, p.rect.left());
        }
    const double h = medianOf(heights);
    const double cw = std::max(1.0, medianOf(widths));
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.rect.center().y() < b.rect.center().y(); });
    struct Row {
        QList<Piece> pieces;
        double centre = 0;
        double sum = 0;
    };
    QList<Row> rows;
    for (const Piece& p : pieces) {
        const double mid = p.rect.center().y();
        if (!rows.isEmpty() && std::abs(mid - rows.last().centre) <= 0.6 * h) {
            Row& row = rows.last();
            row.pieces.append(p);
            row.sum += mid;
            row.centre = row.sum / double(row.pieces.size());
        } else {
            rows.append(Row{{p}, mid, mid});
        }
    }
    QStringList out;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0 && rows[r].centre - rows[r - 1].centre > 1.8 * h)
            out.append(QString());
        QList<Piece> row = rows[r].pieces;
        std::stable_sort(row.begin(), row.end(),
                         [](const Piece& a, const Piece& b) { return a.rect.left() < b.rect.left(); });
        QString line;
        double rightEdge = 0;
        for (const Piece& p : row) {
            const qsizetype column =
                std::max<qsizetype>(0, qsizetype(std::round((p.rect.left() - margin) / cw)));
            if (line.isEmpty()) {
                line += QString(std::min<qsizetype>(column, maxIndent), u' ') + p.text;
            } else {
                const double gap = p.rect.left() - rightEdge;
                if (p.isMarker && line.endsWith(hiddenMarker) && gap < cw)
                    continue;
                if (p.isMarker && gap < 0.5 * cw) {
                    line += p.text;
                } else {
                    const qsizetype spaces = std::min<qsizetype>(std::max<qsizetype>(column - characters(line), 1), maxGap);
                    line += QString(spaces, u' ') + p.text;
                }
            }
            rightEdge = std::max(rightEdge, p.rect.right());
        }
        while (line.endsWith(u' '))
            line.chop(1);
        out.append(line);
    }
    return out;
}

} // namespace

std::optional<QString> text(const QList<OCRLine>& lines, const QList<QRectF>& hiding, const QRectF& bounds)
{
    QList<const OCRLine*> kept;
    for (const OCRLine& line : lines)
        if (line.confidence >= minConfidence)
            kept.append(&line);
    QList<double> heights;
    for (const OCRLine* line : kept)
        heights.append(line->rect.height());
    const double medianHeight = medianOf(heights);

    QList<Piece> pieces;
    QSet<qsizetype> touched;
    for (const OCRLine* line : kept) {
        if (isCutOff(*line, bounds, medianHeight))
            continue;
        const QString text = repaired(masking(*line, hiding, touched));
        if (onlySpacesAndTabs(text))
            continue;
        pieces.append({line->rect, text, line->raw.size(), false});
    }
    const bool anyText = !pieces.isEmpty();
    for (qsizetype i = 0; i < hiding.size(); ++i) {
        if (touched.contains(i))
            continue;
        const QRectF inside = hiding[i].intersected(bounds);
        if (!inside.isEmpty() && inside.width() > 2 && inside.height() >= hiding[i].height() / 3)
            pieces.append({inside, hiddenMarker.toString(), hiddenMarker.size(), true});
    }
    if (!anyText)
        return std::nullopt;

    const QStringList laid = layout(pieces);
    qsizetype visible = 0;
    qsizetype wordCount = 0;
    for (const QString& line : laid) {
        QString plain = line;
        plain.replace(hiddenMarker.toString(), QStringLiteral(" "));
        wordCount += words(plain).size();
        const Graphemes g(plain);
        for (qsizetype i = 0; i < g.size(); ++i)
            if (!QStringView(g.at(i)).trimmed().isEmpty())
                ++visible;
    }
    if (visible < 12 || wordCount < 3)
        return std::nullopt;

    QStringList out;
    qsizetype total = 0;
    for (qsizetype k = 0; k < laid.size(); ++k) {
        const qsizetype count = characters(laid[k]);
        if (total + count + 1 > outputLimit) {
            out.append(QStringLiteral("… %1 more lines not shown").arg(laid.size() - k));
            break;
        }
        out.append(laid[k]);
        total += count + 1;
    }
    return out.join(u'\n');
}

} // namespace tolvan::ImageText
