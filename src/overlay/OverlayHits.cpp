/*
 * Hit tests in view points for the overlay: which area, mark badge, tool cell, label chip, handle
 * or area edge lies under the pointer. handles fixes the order of the eight handle points,
 * clockwise from the top-left corner, and areaGrip and the editing code index by it. Rects are
 * normalized first, so inverted rects test the same as upright ones.
 */
#include "overlay/OverlayHits.h"

#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayMetrics.h"

#include <cmath>
#include <limits>

namespace tolvan::OverlayHits {

namespace {
double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}
} // namespace

bool holds(const QRectF& rect, QPointF point)
{
    const QRectF r = rect.normalized();
    // Half-open: a point on the right or bottom edge is outside, so two touching rects never both
    // hold a shared border point.
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

std::optional<int> smallestRegion(const QList<SelectedRegion>& regions, QPointF point)
{
    std::optional<int> best;
    double bestSize = 0;
    for (int i = 0; i < regions.size(); ++i) {
        const QRectF& rect = regions[i].rect;
        if (!holds(rect, point))
            continue;
        // The smallest holding area wins, so a nested area gets the press; on a tie the earlier
        // index stays.
        const double size = std::abs(rect.width() * rect.height());
        if (!best || size < bestSize) {
            best = i;
            bestSize = size;
        }
    }
    return best;
}

std::optional<MarkRef> markHit(const QList<SelectedRegion>& regions, QPointF point)
{
    // Newest areas and marks first, matching the order they are drawn on top.
    for (int r = int(regions.size()) - 1; r >= 0; --r) {
        const SelectedRegion& region = regions[r];
        for (int m = int(region.marks.size()) - 1; m >= 0; --m) {
            if (distance(region.rect.topLeft() + region.marks[m].badge, point) <= OverlayMetrics::badgeReach)
                return MarkRef{r, m};
        }
    }
    return std::nullopt;
}

std::optional<MarkTool> toolHit(const std::optional<QRectF>& strip, QPointF point)
{
    if (!strip || !holds(*strip, point))
        return std::nullopt;
    // Points left of the first cell hit nothing. int() truncates, so each tool cell covers one
    // cell width of x.
    const double offset = point.x() - strip->left() - OverlayMetrics::toolCellOffset;
    if (offset < 0)
        return std::nullopt;
    return markToolAt(int(offset / OverlayDrawing::toolCellWidth()));
}

std::optional<int> labelHit(const QList<QRectF>& chips, QPointF point)
{
    for (int i = int(chips.size()) - 1; i >= 0; --i) {
        if (chips[i].isEmpty())
            continue;
        // Empty chips are skipped, and each chip is grown by 2 on every side.
        if (holds(chips[i].adjusted(-2, -2, 2, 2), point))
            return i;
    }
    return std::nullopt;
}

std::array<QPointF, 8> handles(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const double midX = r.center().x();
    const double midY = r.center().y();
    return {QPointF(r.left(), r.top()),     QPointF(midX, r.top()),     QPointF(r.right(), r.top()),
            QPointF(r.right(), midY),       QPointF(r.right(), r.bottom()), QPointF(midX, r.bottom()),
            QPointF(r.left(), r.bottom()),  QPointF(r.left(), midY)};
}

std::optional<int> areaGrip(const QRectF& rect, QPointF point)
{
    const QRectF r = rect.normalized();
    const std::array<QPointF, 8> points = handles(r);
    std::optional<int> corner;
    double nearest = 0;
    // Corners only (even indices), and before the edges, so a point near a corner takes the
    // corner.
    for (int k = 0; k < 8; k += 2) {
        const double d = distance(points[size_t(k)], point);
        if (d <= OverlayMetrics::cornerReach && (!corner || d < nearest)) {
            corner = k;
            nearest = d;
        }
    }
    if (corner)
        return corner;

    constexpr double far = std::numeric_limits<double>::infinity();
    // An edge counts only while the point lies along its span; otherwise its distance is infinite
    // and it never wins.
    const bool alongX = r.left() <= point.x() && point.x() <= r.right();
    const bool alongY = r.top() <= point.y() && point.y() <= r.bottom();
    // In tie order: top, right, bottom, left.
    const std::array<std::pair<double, int>, 4> edges{{
        {alongX ? std::abs(point.y() - r.top()) : far, 1},
        {alongY ? std::abs(point.x() - r.right()) : far, 3},
        {alongX ? std::abs(point.y() - r.bottom()) : far, 5},
        {alongY ? std::abs(point.x() - r.left()) : far, 7},
    }};
    std::pair<double, int> best = edges[0];
    // Strict < keeps the first edge in the tie order above.
    for (const auto& edge : edges) {
        if (edge.first < best.first)
            best = edge;
    }
    if (best.first <= OverlayMetrics::edgeReach)
        return best.second;
    return std::nullopt;
}

} // namespace tolvan::OverlayHits
