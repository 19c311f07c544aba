// Where a finding is painted: a range of a line placed on the image and
// widened by the safety margins, without painting the lines around it.
#include "secrets/SecretFindingsParts.h"

#include "secrets/OCRNormalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace tolvan::SecretScanner::FindingParts {

namespace {

bool splitsSurrogatePair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

} // namespace

bool isFiniteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

std::optional<QRectF> coverArea(const QRectF& box, const QRectF& own, double lineHeight, const QList<QRectF>& ink,
                                QSize imageSize)
{
    if (!isFiniteRect(box) || !std::isfinite(lineHeight) || imageSize.width() <= 0 || imageSize.height() <= 0)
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
    if (!isFiniteRect(clipped) || !(clipped.width() > 0) || !(clipped.height() > 0))
        return std::nullopt;
    return clipped;
}

QList<QRectF> inkOf(const QList<OCRLine>& lines)
{
    QList<QRectF> ink;
    ink.reserve(lines.size());
    for (const OCRLine& l : lines)
        if (isFiniteRect(l.rect) && l.rect.width() > 0 && l.rect.height() > 0)
            ink << l.rect;
    return ink;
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
    if (!isFiniteRect(*box) || !(box->width() > 2) || !(box->height() > 2))
        return std::nullopt;
    const QRectF own = isFiniteRect(line.rect) ? line.rect.united(*box) : *box;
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

std::optional<qsizetype> lineBelow(const QList<OCRLine>& lines, qsizetype i)
{
    const OCRLine& a = lines[i];
    if (!isFiniteRect(a.rect) || a.raw.isEmpty())
        return std::nullopt;
    const double reach = nextLineReach * (a.rect.width() / double(a.raw.size()));
    std::optional<qsizetype> best;
    for (qsizetype j = 0; j < lines.size(); ++j) {
        const QRectF& b = lines[j].rect;
        if (j == i || !isFiniteRect(b) || !(b.top() > a.rect.top() + a.rect.height() / 2)
            || !(b.top() < a.rect.bottom() + a.rect.height()) || !(std::abs(b.left() - a.rect.left()) <= reach))
            continue;
        if (!best || b.top() < lines[*best].rect.top())
            best = j;
    }
    return best;
}

} // namespace tolvan::SecretScanner::FindingParts
