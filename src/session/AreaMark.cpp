#include "session/AreaMark.h"

#include "session/MarkStyle.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {
bool same(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y();
}

bool same(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool same(const std::optional<QPointF>& a, const std::optional<QPointF>& b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Badges closer than this to what they point at get no arrow.
constexpr double minimumArrowLength = 36;
constexpr double diagonal = 0.7071067811865476;
} // namespace

AreaMark::Shape AreaMark::Shape::box(const QRectF& rect)
{
    Shape shape;
    shape.m_kind = Kind::box;
    shape.m_frame = rect;
    return shape;
}

AreaMark::Shape AreaMark::Shape::oval(const QRectF& rect)
{
    Shape shape;
    shape.m_kind = Kind::oval;
    shape.m_frame = rect;
    return shape;
}

AreaMark::Shape AreaMark::Shape::line(const QList<QPointF>& points)
{
    Shape shape;
    shape.m_kind = Kind::line;
    shape.m_points = points;
    return shape;
}

AreaMark::Shape AreaMark::Shape::point()
{
    return {};
}

std::optional<QRectF> AreaMark::Shape::rect() const
{
    switch (m_kind) {
    case Kind::box:
    case Kind::oval: return m_frame;
    case Kind::point: return std::nullopt;
    case Kind::line: break;
    }
    if (m_points.isEmpty())
        return std::nullopt;
    double minX = m_points.front().x();
    double maxX = minX;
    double minY = m_points.front().y();
    double maxY = minY;
    for (const QPointF& p : m_points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    QRectF bounds(minX, minY, maxX - minX, maxY - minY);
    if (bounds.width() < 2) {
        bounds.setLeft(bounds.center().x() - 1);
        bounds.setWidth(2);
    }
    if (bounds.height() < 2) {
        bounds.setTop(bounds.center().y() - 1);
        bounds.setHeight(2);
    }
    return bounds;
}

bool operator==(const AreaMark::Shape& a, const AreaMark::Shape& b)
{
    if (a.m_kind != b.m_kind || !same(a.m_frame, b.m_frame) || a.m_points.size() != b.m_points.size())
        return false;
    for (qsizetype i = 0; i < a.m_points.size(); ++i) {
        if (!same(a.m_points[i], b.m_points[i]))
            return false;
    }
    return true;
}

AreaMark::AreaMark(int number, Shape shape)
    : number(number)
    , shape(std::move(shape))
{
    switch (this->shape.kind()) {
    case Shape::Kind::box: {
        const QRectF r = this->shape.frame().normalized();
        badge = r.topLeft();
        break;
    }
    case Shape::Kind::oval: {
        const QRectF r = this->shape.frame().normalized();
        badge = {r.center().x() - r.width() / 2 * diagonal, r.center().y() - r.height() / 2 * diagonal};
        break;
    }
    case Shape::Kind::line:
        if (!this->shape.points().isEmpty())
            badge = this->shape.points().front();
        break;
    case Shape::Kind::point: break;
    }
}

int AreaMark::nextNumber(const QList<AreaMark>& marks)
{
    QSet<int> used;
    for (const AreaMark& mark : marks)
        used.insert(mark.number);
    int number = 1;
    while (used.contains(number))
        ++number;
    return number;
}

AreaMark AreaMark::placed(QPointF offset, double scale) const
{
    const auto map = [&](QPointF p) { return QPointF(offset.x() + scale * p.x(), offset.y() + scale * p.y()); };
    AreaMark mark = *this;
    mark.badge = map(badge);
    if (tip)
        mark.tip = map(*tip);
    switch (shape.kind()) {
    case Shape::Kind::box:
    case Shape::Kind::oval: {
        const QRectF r = shape.frame().normalized();
        const QRectF moved(offset.x() + scale * r.x(), offset.y() + scale * r.y(), scale * r.width(),
                           scale * r.height());
        mark.shape = shape.kind() == Shape::Kind::box ? Shape::box(moved) : Shape::oval(moved);
        break;
    }
    case Shape::Kind::line: {
        QList<QPointF> points;
        points.reserve(shape.points().size());
        for (const QPointF& p : shape.points())
            points.append(map(p));
        mark.shape = Shape::line(points);
        break;
    }
    case Shape::Kind::point: break;
    }
    return mark;
}

std::optional<QPointF> AreaMark::arrowTip() const
{
    const QPointF b = badge;
    QPointF end;
    switch (shape.kind()) {
    case Shape::Kind::point: return tip;
    case Shape::Kind::box: {
        const QRectF r = shape.frame().normalized();
        // Half-open like the platform's contains test: the maximum edges are outside.
        const bool inside = b.x() >= r.left() && b.x() < r.right() && b.y() >= r.top() && b.y() < r.bottom();
        if (!inside) {
            end = {std::clamp(b.x(), r.left(), r.right()), std::clamp(b.y(), r.top(), r.bottom())};
        } else {
            end = {r.left(), b.y()};
            double best = b.x() - r.left();
            if (r.right() - b.x() < best) {
                best = r.right() - b.x();
                end = {r.right(), b.y()};
            }
            if (b.y() - r.top() < best) {
                best = b.y() - r.top();
                end = {b.x(), r.top()};
            }
            if (r.bottom() - b.y() < best)
                end = {b.x(), r.bottom()};
        }
        break;
    }
    case Shape::Kind::oval: {
        const QRectF r = shape.frame().normalized();
        const double rx = std::max(r.width() / 2, 1.0);
        const double ry = std::max(r.height() / 2, 1.0);
        const QPointF c = r.center();
        const double k = std::hypot((b.x() - c.x()) / rx, (b.y() - c.y()) / ry);
        end = k > 0.0001 ? c + (b - c) / k : QPointF(c.x(), r.top());
        break;
    }
    case Shape::Kind::line: end = MarkStyle::nearest(shape.points(), b); break;
    }
    if (!(distance(b, end) >= minimumArrowLength))
        return std::nullopt;
    return end;
}

bool operator==(const AreaMark& a, const AreaMark& b)
{
    return a.number == b.number && same(a.badge, b.badge) && same(a.tip, b.tip) && a.shape == b.shape
           && a.element == b.element;
}

} // namespace tolvan
