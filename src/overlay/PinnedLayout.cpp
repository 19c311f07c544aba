#include "overlay/PinnedLayout.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

constexpr double cornerReach = 10;
constexpr double edgeReach = 6;

QRect outward(const QRectF& rect)
{
    return rect.toAlignedRect();
}

} // namespace

PinnedLayout PinnedLayout::of(QSizeF size, double areaTop, double availableTop, double labelTextWidth)
{
    PinnedLayout layout;
    layout.frame = QRectF(margin, margin, size.width(), size.height());
    layout.labelInside = areaTop - 34 < availableTop;
    layout.labelTextWidth = labelTextWidth;
    return layout;
}

QRectF PinnedLayout::labelRect() const
{
    return QRectF(frame.left() + (labelInside ? 8 : 0), frame.top() + (labelInside ? 8 : -30), labelTextWidth + 39,
                  24);
}

QRectF PinnedLayout::closeRect() const
{
    return QRectF(frame.right() + (labelInside ? -34 : -24), frame.top() + (labelInside ? 12 : -34), 24, 24);
}

QRectF PinnedLayout::outlineRect() const
{
    return around ? frame.adjusted(-2, -2, 2, 2) : frame.adjusted(1, 1, -1, -1);
}

QRectF PinnedLayout::bracketRect() const
{
    const double out = around ? 3.5 : 0;
    return frame.adjusted(-out, -out, out, out);
}

double PinnedLayout::bracketArm() const
{
    return std::min({16.0, frame.width() / 2, frame.height() / 2}) + (around ? 3.5 : 0);
}

std::optional<PinnedGrip> PinnedLayout::grip(QPointF p) const
{
    const QRectF& f = frame;
    if (!(f.width() > 0))
        return std::nullopt;
    if (closeRect().contains(p))
        return PinnedGrip::close();
    if (labelRect().contains(p))
        return PinnedGrip::move();
    const double toLeft = std::abs(p.x() - f.left());
    const double toRight = std::abs(p.x() - f.right());
    const double toTop = std::abs(p.y() - f.top());
    const double toBottom = std::abs(p.y() - f.bottom());
    if (std::min(toTop, toBottom) <= cornerReach && std::min(toLeft, toRight) <= cornerReach)
        return PinnedGrip::resize(toLeft <= cornerReach, toRight <= cornerReach, toTop <= cornerReach,
                                  toBottom <= cornerReach);
    if (p.y() >= f.top() - edgeReach && p.y() <= f.bottom() + edgeReach) {
        if (toLeft <= edgeReach)
            return PinnedGrip::resize(true, false, false, false);
        if (toRight <= edgeReach)
            return PinnedGrip::resize(false, true, false, false);
    }
    if (p.x() < f.left() - edgeReach || p.x() > f.right() + edgeReach)
        return std::nullopt;
    if (toTop <= edgeReach)
        return PinnedGrip::resize(false, false, true, false);
    if (toBottom <= edgeReach)
        return PinnedGrip::resize(false, false, false, true);
    return std::nullopt;
}

QRegion PinnedLayout::inputRegion() const
{
    const QRectF& f = frame;
    if (!(f.width() > 0))
        return {};
    QRegion region;
    region += outward(labelRect());
    region += outward(closeRect());
    // The edge bands, then the corner squares.
    const double e = edgeReach;
    region += outward(QRectF(f.left() - e, f.top() - e, 2 * e, f.height() + 2 * e));
    region += outward(QRectF(f.right() - e, f.top() - e, 2 * e, f.height() + 2 * e));
    region += outward(QRectF(f.left() - e, f.top() - e, f.width() + 2 * e, 2 * e));
    region += outward(QRectF(f.left() - e, f.bottom() - e, f.width() + 2 * e, 2 * e));
    const double c = cornerReach;
    for (const QPointF& corner : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()})
        region += outward(QRectF(corner.x() - c, corner.y() - c, 2 * c, 2 * c));
    return region;
}

QRegion PinnedLayout::paintedRegion() const
{
    const QRectF& f = frame;
    if (!(f.width() > 0))
        return {};
    // The outline, 2 points either side of its line, and the brackets,
    // arms 7 points wide with round caps.
    const QRectF line = outlineRect();
    QRegion region = QRegion(outward(line.adjusted(-2, -2, 2, 2))) - QRegion(line.adjusted(2, 2, -2, -2).toRect());
    const QRectF b = bracketRect();
    const double arm = bracketArm();
    const double half = 3.5;
    for (const QPointF& corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        const double dx = corner.x() == b.left() ? 1 : -1;
        const double dy = corner.y() == b.top() ? 1 : -1;
        const QPointF along(corner.x() + dx * arm, corner.y() + dy * arm);
        region += outward(QRectF(QPointF(corner.x() - dx * half, corner.y() - dy * half),
                                 QPointF(along.x() + dx * half, corner.y() + dy * half))
                              .normalized());
        region += outward(QRectF(QPointF(corner.x() - dx * half, corner.y() - dy * half),
                                 QPointF(corner.x() + dx * half, along.y() + dy * half))
                              .normalized());
    }
    // Around the area, nothing but the label and close button covers it.
    if (around)
        region -= QRegion(outward(f));
    QPainterPath label;
    label.addRoundedRect(labelRect(), 8, 8);
    region += QRegion(label.toFillPolygon().toPolygon());
    region += QRegion(outward(closeRect()), QRegion::Ellipse);
    return region;
}

QRectF PinnedLayout::dragged(const PinnedGrip& grip, const QRectF& start, QPointF d, const QRectF& u)
{
    switch (grip.kind) {
    case PinnedGrip::Kind::close: return start;
    case PinnedGrip::Kind::move: {
        QRectF moved = start.translated(d);
        moved.moveLeft(std::clamp(moved.left(), u.left(), std::max(u.left(), u.right() - moved.width())));
        moved.moveTop(std::clamp(moved.top(), u.top(), std::max(u.top(), u.bottom() - moved.height())));
        return moved;
    }
    case PinnedGrip::Kind::resize: break;
    }
    double left = start.left();
    double right = start.right();
    double top = start.top();
    double bottom = start.bottom();
    if (grip.left)
        left = std::min(right - minWidth, std::max(u.left(), left + d.x()));
    if (grip.right)
        right = std::max(left + minWidth, std::min(u.right(), right + d.x()));
    if (grip.top)
        top = std::min(bottom - minHeight, std::max(u.top(), top + d.y()));
    if (grip.bottom)
        bottom = std::max(top + minHeight, std::min(u.bottom(), bottom + d.y()));
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace tolvan
