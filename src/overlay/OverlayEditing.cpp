/*
 * Finds which existing mark, cover or area edge a press takes, then applies one drag step to it.
 * editHit walks the areas newest first and returns an OverlayEdit. That edit holds the area's id,
 * the target's index and grip, and a copy of the target as it was at the press. applyEdit and
 * resizeArea find the area again by id through regionOf and rebuild the target from that copy on
 * every step, so each step starts from the press state and not from the last step. Marks and
 * covers are area-local, so pointer points are first shifted by the area's top-left.
 */
#include "overlay/OverlayEditing.h"

#include "overlay/OverlayHits.h"
#include "session/MarkKind.h"
#include "session/MarkStyle.h"

#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tolvan::OverlayEditing {

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Edges count as inside here: a handle on the border is part of the rect.
bool within(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// Handle indices follow OverlayHits::handles: 0 is the top-left corner and they go clockwise. Even
// indices are corners and move two edges; 1, 3, 5 and 7 are the top, right, bottom and left
// midpoints and move one.
bool movesLeft(int k) { return k == 0 || k == 6 || k == 7; }
bool movesRight(int k) { return k == 2 || k == 3 || k == 4; }
bool movesTop(int k) { return k == 0 || k == 1 || k == 2; }
bool movesBottom(int k) { return k == 4 || k == 5 || k == 6; }

// The rect with the edges that handle k moves taken from the point; the
// result may have crossed edges and is normalized.
QRectF dragged(const QRectF& from, int k, QPointF to)
{
    // Example: from (10,10)–(50,40) with k = 4 (bottom-right) and to = (5,60) sets right = 5 and
    // bottom = 60. That normalizes to (5,10)–(10,60), so dragging past the opposite edge flips the
    // rect instead of failing.
    double left = from.left(), right = from.right(), top = from.top(), bottom = from.bottom();
    if (movesLeft(k))
        left = to.x();
    if (movesRight(k))
        right = to.x();
    if (movesTop(k))
        top = to.y();
    if (movesBottom(k))
        bottom = to.y();
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
}

bool tooSmall(const QRectF& r, double side)
{
    // isEmpty catches zero or negative sizes; the side test also rejects thin results, so a 30 × 5
    // rect fails whenever side exceeds 5.
    return r.isEmpty() || r.width() < side || r.height() < side;
}

// The shift keeping [lo, hi] of the thing inside [0, size]: d clamped so the
// thing stays in; where it cannot (lower bound over the upper) that axis stays.
double keptShift(double d, double lower, double upper)
{
    // Example: a thing spanning [20, 70] in a size of 100 gives lower = −20 and upper = 30, so d =
    // 50 becomes 30. lower only exceeds upper when the thing is larger than the space.
    if (lower > upper)
        return 0;
    return std::min(std::max(d, lower), upper);
}

QPointF badgeInside(QPointF p, QSizeF area)
{
    // Badge points are area-local, so the bounds are the area's own rect at the origin.
    return MarkStyle::clamp(p, QRectF(QPointF(0, 0), area), 1);
}

} // namespace

std::optional<int> handle(const QRectF& rect, QPointF point)
{
    const std::array<QPointF, 8> points = OverlayHits::handles(rect);
    std::optional<int> best;
    // Only read once best is set, so its starting value never decides anything.
    double nearest = 0;
    for (int k = 0; k < 8; ++k) {
        const double d = distance(points[size_t(k)], point);
        if (d <= handleReach && (!best || d < nearest)) {
            best = k;
            nearest = d;
        }
    }
    return best;
}

double ovalDistance(const QRectF& rect, QPointF q)
{
    // Radii are floored at 1 so that a flat or zero-size rect never divides by zero.
    const double rx = std::max(rect.width() / 2, 1.0);
    const double ry = std::max(rect.height() / 2, 1.0);
    const QPointF c = rect.center();
    const double u = (q.x() - c.x()) / rx;
    const double v = (q.y() - c.y()) / ry;
    // f is 1 exactly on the ellipse, below 1 inside it and above 1 outside.
    const double f = std::hypot(u, v);
    // At the centre the gradient below vanishes, so the smaller radius is returned as the
    // distance.
    if (f <= 0.0001)
        return std::min(rx, ry);
    // g is the gradient length of f, and |f − 1| / g is a first-order distance estimate. Example:
    // rect (0,0,100,50) and q = (110,25) give rx = 50, ry = 25, f = 1.2 and g = (60 / 2500) / 1.2
    // = 0.02, so the result is 0.2 / 0.02 = 10, which matches the true gap to x = 100.
    const double g = std::hypot((q.x() - c.x()) / (rx * rx), (q.y() - c.y()) / (ry * ry)) / f;
    return std::abs(f - 1) / std::max(g, 0.0001);
}

std::optional<OverlayEdit> editHit(const QList<SelectedRegion>& regions, const QList<QRectF>& chips, QPointF p)
{
    // Areas later in the list are newer and drawn on top, so walking backwards makes the topmost
    // take the press.
    for (int a = int(regions.size()) - 1; a >= 0; --a) {
        const SelectedRegion& area = regions[a];
        const QPointF q = p - area.rect.topLeft();
        OverlayEdit edit;
        edit.region = a;
        edit.regionID = area.id;
        // Kept so that applyEdit can refuse a cover index once covers have been added or removed
        // since the press.
        edit.coverCount = area.covers.size();

        // Later marks are drawn over earlier ones, so they are tried first. Only a hit returns;
        // otherwise the covers of this area are tried next.
        for (int m = int(area.marks.size()) - 1; m >= 0; --m) {
            const AreaMark& mark = area.marks[m];
            const std::optional<QRectF> rect = mark.shape.rect();
            std::optional<EditGrip> grip;
            // A mark without a shape rect is taken here only by its arrow tip, not by its badge.
            if (!rect) {
                if (mark.tip && distance(*mark.tip, q) <= tipReach)
                    grip = EditGrip::tip();
            } else if (const std::optional<int> k = handle(*rect, q)) {
                grip = EditGrip::at(*k);
            } else {
                const AreaMark::Shape::Kind kind = mark.shape.kind();
                bool body = false;
                if (kind == AreaMark::Shape::Kind::oval) {
                    body = ovalDistance(*rect, q) <= outlineReach;
                } else if (!mark.shape.points().isEmpty()) {
                    body = distance(MarkStyle::nearest(mark.shape.points(), q), q) <= outlineReach;
                } else {
                    // A box is taken only on a band around its outline. Example: rect (0,0,40,40)
                    // with reach 6 gives outer −6..46 and inner 6..34, so (20,20) misses and the
                    // inside stays free. A box 12 or less across has an empty inner rect, and then
                    // the whole outer rect takes the press.
                    const QRectF outer = rect->adjusted(-outlineReach, -outlineReach, outlineReach, outlineReach);
                    const QRectF inner = rect->adjusted(outlineReach, outlineReach, -outlineReach, -outlineReach);
                    body = within(outer, q) && (inner.isEmpty() || !within(inner, q));
                }
                if (body)
                    grip = EditGrip::move();
            }
            if (grip) {
                edit.target = EditTarget::mark(m);
                edit.grip = *grip;
                edit.mark = mark;
                return edit;
            }
        }

        // Covers come only after every mark of the same area, so a mark drawn over a cover wins. A
        // cover is taken anywhere inside, not just on its outline.
        for (int c = int(area.covers.size()) - 1; c >= 0; --c) {
            const QRectF& cover = area.covers[c];
            std::optional<EditGrip> grip;
            if (const std::optional<int> k = handle(cover, q))
                grip = EditGrip::at(*k);
            else if (within(cover, q))
                grip = EditGrip::move();
            if (grip) {
                edit.target = EditTarget::cover(c);
                edit.grip = *grip;
                edit.cover = cover;
                return edit;
            }
        }

        // The edge test uses view points, because the area rect is in view points. Any chip under
        // the point vetoes it, and the loop then goes on to older areas.
        if (const std::optional<int> k = OverlayHits::areaGrip(area.rect, p); k && !OverlayHits::labelHit(chips, p)) {
            edit.target = EditTarget::area();
            edit.grip = EditGrip::at(*k);
            edit.area = area;
            return edit;
        }
    }
    return std::nullopt;
}

std::optional<QRectF> editRect(const QList<SelectedRegion>& regions, int region, const EditTarget& target)
{
    if (region < 0 || region >= regions.size())
        return std::nullopt;
    const SelectedRegion& area = regions[region];
    switch (target.kind) {
    // The area rect is already in view points; covers and marks below are shifted out of
    // area-local points.
    case EditTarget::Kind::area: return area.rect;
    case EditTarget::Kind::cover:
        if (target.index < 0 || target.index >= area.covers.size())
            return std::nullopt;
        return area.covers[target.index].translated(area.rect.topLeft());
    case EditTarget::Kind::mark:
        if (target.index < 0 || target.index >= area.marks.size())
            return std::nullopt;
        if (const std::optional<QRectF> rect = area.marks[target.index].shape.rect())
            return rect->translated(area.rect.topLeft());
        return std::nullopt;
    }
    // Reached only for an enum value outside the three cases.
    return std::nullopt;
}

AreaMark::Shape shapeWith(const AreaMark::Shape& shape, const QRectF& n)
{
    const QList<QPointF>& points = shape.points();
    if (!points.isEmpty()) {
        const QRectF box = QPolygonF(points).boundingRect();
        // Example: points (0,0) and (10,20) have a 10 × 20 box; n = (100,100,30,40) gives fx = 3
        // and fy = 2, so they map to (100,100) and (130,140). A zero-width or zero-height box
        // keeps scale 1 on that axis, so the points only shift.
        const double fx = box.width() > 0 ? n.width() / box.width() : 1;
        const double fy = box.height() > 0 ? n.height() / box.height() : 1;
        QList<QPointF> mapped;
        mapped.reserve(points.size());
        for (const QPointF& p : points)
            mapped.append(QPointF(n.left() + (p.x() - box.left()) * fx, n.top() + (p.y() - box.top()) * fy));
        // The resulting shape is defined by its points alone, with a null rect.
        return AreaMark::Shape(shape.markKind(), QRectF(), mapped);
    }
    if (shape.rect())
        return AreaMark::Shape(shape.markKind(), n);
    // A shape with neither points nor a rect comes back unchanged.
    return shape;
}

std::optional<int> regionOf(const QList<SelectedRegion>& regions, const OverlayEdit& edit)
{
    // Matched by id, not by the stored index, so an edit still finds its area after the list
    // changed order; the first match wins.
    for (int i = 0; i < regions.size(); ++i) {
        if (regions[i].id == edit.regionID)
            return i;
    }
    return std::nullopt;
}

bool applyEdit(QList<SelectedRegion>& regions, const OverlayEdit& edit, QPointF s, QPointF p, bool square)
{
    const std::optional<int> index = regionOf(regions, edit);
    // Area edits go through resizeArea, never through here.
    if (!index || edit.target.kind == EditTarget::Kind::area)
        return false;
    SelectedRegion& area = regions[*index];
    // The total offset since the press, applied to the press copy, so steps never accumulate
    // rounding.
    const QPointF d = p - s;
    const QPointF o = area.rect.topLeft();
    const double w = area.rect.width(), h = area.rect.height();
    // The pointer in area-local points, clamped into the area; with width 200 a local x of −15
    // becomes 0. max(w, 0) keeps the clamp's bounds ordered even for an inverted rect.
    const QPointF q(std::clamp(p.x() - o.x(), 0.0, std::max(w, 0.0)), std::clamp(p.y() - o.y(), 0.0, std::max(h, 0.0)));
    const QRectF inside(0, 0, w, h);
    const int i = edit.target.index;

    if (edit.target.kind == EditTarget::Kind::cover) {
        // If the cover count changed since the press, the index may now name another cover, so the
        // step is refused.
        if (!edit.cover || i < 0 || i >= area.covers.size() || area.covers.size() != edit.coverCount)
            return false;
        const QRectF& c = *edit.cover;
        QRectF result;
        if (edit.grip.kind == EditGrip::Kind::handle) {
            result = dragged(c, edit.grip.handle, q).intersected(inside);
            if (tooSmall(result, MarkKind::minimumSide))
                return false;
        } else {
            result = c.translated(keptShift(d.x(), -c.left(), w - c.right()), keptShift(d.y(), -c.top(), h - c.bottom()));
        }
        // An unchanged result returns false, so the caller has nothing to repaint.
        if (area.covers[i] == result)
            return false;
        area.covers[i] = result;
        return true;
    }

    // A mark: the one with the copy's number at that index, else it is gone.
    if (!edit.mark || i < 0 || i >= area.marks.size() || area.marks[i].number != edit.mark->number)
        return false;
    // Every change starts from the press copy, not the current mark.
    const AreaMark& m = *edit.mark;
    AreaMark result = m;
    const std::optional<QRectF> rect = m.shape.rect();

    if (edit.grip.kind == EditGrip::Kind::tip) {
        // Pulling the tip back within minimumArrowLength of the badge removes the arrow.
        if (distance(q, m.badge) >= MarkKind::minimumArrowLength)
            result.tip = q;
        else
            result.tip.reset();
    } else if (rect) {
        const QRectF r = *rect;
        QRectF n;
        if (edit.grip.kind == EditGrip::Kind::handle) {
            const int k = edit.grip.handle;
            n = dragged(r, k, q);
            // Squaring applies to corner handles only. The opposite corner stays fixed, and the
            // side is the larger pointer span, placed toward the pointer. Example: a = (10,10) and
            // q = (40,25) give side 30 and corner (40,40).
            if (square && k % 2 == 0) {
                const QPointF a = OverlayHits::handles(r)[size_t((k + 4) % 8)];
                const double side = std::max(std::abs(q.x() - a.x()), std::abs(q.y() - a.y()));
                const QPointF corner(a.x() + (q.x() < a.x() ? -side : side), a.y() + (q.y() < a.y() ? -side : side));
                n = QRectF(a, corner).normalized();
            }
            // Clipped to the area, which happens after squaring.
            n = n.intersected(inside);
            if (tooSmall(n, MarkKind::minimumSide))
                return false;
        } else {
            n = r.translated(keptShift(d.x(), -r.left(), w - r.right()), keptShift(d.y(), -r.top(), h - r.bottom()));
        }
        result.shape = shapeWith(m.shape, n);
        if (edit.grip.kind == EditGrip::Kind::move) {
            // The badge moves with the shape, by the offset its top-left moved.
            result.badge = badgeInside(m.badge + (n.topLeft() - r.topLeft()), inside.size());
            // Moved off the element it was made on.
            result.element.reset();
        } else {
            // The old default badge place is found by building a fresh mark from the old shape. A
            // badge within badgeFollows of it is taken as unmoved and goes to the new shape's
            // default; a badge placed by the user stays where it is.
            const QPointF oldDefault = badgeInside(AreaMark(m.number, m.shape).badge, inside.size());
            if (distance(m.badge, oldDefault) <= badgeFollows)
                result.badge = badgeInside(AreaMark(m.number, result.shape).badge, inside.size());
            // The element link survives a resize only while each rect still contains the other's
            // centre.
            if (!(within(n, r.center()) && within(r, n.center())))
                result.element.reset();
        }
    } else if (edit.grip.kind == EditGrip::Kind::move) {
        // The whole point mark: badge and tip move together, each kept 13
        // inside. In an area too small for that an axis does not move at all
        // rather than throwing the mark outside.
        QList<QPointF> points{m.badge};
        if (m.tip)
            points.append(*m.tip);
        // The bounds are intersected over badge and tip. Example: w = 100, badge x = 20, tip x =
        // 60 give loX = −7 and hiX = 27, so a drag of 40 moves both by 27 and the tip stops at 87.
        double loX = -std::numeric_limits<double>::infinity(), hiX = std::numeric_limits<double>::infinity();
        double loY = loX, hiY = hiX;
        for (const QPointF& pt : points) {
            loX = std::max(loX, badgeInset - pt.x());
            hiX = std::min(hiX, w - badgeInset - pt.x());
            loY = std::max(loY, badgeInset - pt.y());
            hiY = std::min(hiY, h - badgeInset - pt.y());
        }
        const QPointF shift(keptShift(d.x(), loX, hiX), keptShift(d.y(), loY, hiY));
        result.badge = m.badge + shift;
        if (m.tip)
            result.tip = *m.tip + shift;
    } else {
        // A mark with no shape rect and a handle grip has nothing to resize.
        return false;
    }
    if (area.marks[i] == result)
        return false;
    area.marks[i] = result;
    return true;
}

bool resizeArea(QList<SelectedRegion>& regions, const OverlayEdit& edit, QPointF point, const QRectF& bounds)
{
    const std::optional<int> index = regionOf(regions, edit);
    // Only a handle grip on an area edit resizes.
    if (!index || !edit.area || edit.grip.kind != EditGrip::Kind::handle)
        return false;
    const SelectedRegion& a0 = *edit.area;
    // Clamping first keeps the dragged edges inside bounds even when the pointer leaves the
    // screen.
    const QPointF p(std::clamp(point.x(), bounds.left(), bounds.right()),
                    std::clamp(point.y(), bounds.top(), bounds.bottom()));
    // Resized from the area as it was at the press, not from its current rect.
    QRectF rect = dragged(a0.rect, edit.grip.handle, p).intersected(bounds);
    if (tooSmall(rect, MarkKind::minimumSide))
        return false;

    // What the area holds, in view points: it is never cut off.
    const QPointF o = a0.rect.topLeft();
    QRectF content;
    // A default QRectF is null, so the first rect starts the union.
    auto hold = [&content](const QRectF& r) { content = content.isNull() ? r : content.united(r); };
    for (const AreaMark& mark : a0.marks) {
        const QPointF badge = mark.badge + o;
        // A 26 × 26 square centred on each badge must stay inside the area.
        hold(QRectF(badge.x() - 13, badge.y() - 13, 26, 26));
        if (mark.tip)
            hold(QRectF(mark.tip->x() + o.x() - 1, mark.tip->y() + o.y() - 1, 2, 2));
        if (const std::optional<QRectF> shape = mark.shape.rect())
            hold(shape->translated(o));
    }
    for (const QRectF& cover : a0.covers)
        hold(cover.translated(o));
    if (!content.isNull())
        rect = rect.united(content).intersected(bounds);
    if (rect.width() < minimumArea || rect.height() < minimumArea)
        return false;

    SelectedRegion& area = regions[*index];
    if (area.rect == rect)
        return false;
    // Marks and covers are stored relative to the old origin. Shifting them by old minus new
    // origin keeps them still on screen. Example: origin (100,100) moving to (80,100) gives shift
    // (20,0), so a badge at local x 5 becomes 25, still at view x 105.
    const QPointF shift = o - rect.topLeft();
    area.rect = rect;
    area.marks.clear();
    for (const AreaMark& mark : a0.marks)
        area.marks.append(mark.placed(shift, 1));
    area.covers.clear();
    for (const QRectF& cover : a0.covers)
        area.covers.append(cover.translated(shift));
    return true;
}

} // namespace tolvan::OverlayEditing
