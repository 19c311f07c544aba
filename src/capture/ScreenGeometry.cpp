#include "capture/ScreenGeometry.h"

#include <cmath>
#include <limits>

namespace tolvan::ScreenGeometry {

std::optional<qsizetype> screen(QPointF point, const QList<QRectF>& screens)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRectF& s = screens[i];
        // Left and top edges belong to a screen, right and bottom ones to its neighbour.
        if (point.x() >= s.left() && point.x() < s.left() + s.width() && point.y() >= s.top()
            && point.y() < s.top() + s.height())
            return i;
    }
    return std::nullopt;
}

QRectF unionFrame(const QList<QRectF>& screens)
{
    QRectF all;
    for (const QRectF& s : screens)
        all = all.isNull() ? s : all.united(s);
    return all;
}

QRectF global(const QRectF& local, const QRectF& screen)
{
    return local.translated(screen.topLeft());
}

QRectF local(const QRectF& global, const QRectF& screen)
{
    return global.translated(-screen.topLeft());
}

QRect toPixels(const QRectF& local, QSize pixels, QSizeF points)
{
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const double sx = pixels.width() / points.width();
    const double sy = pixels.height() / points.height();
    const double left = std::floor(local.left() * sx);
    const double top = std::floor(local.top() * sy);
    const double right = std::ceil((local.left() + local.width()) * sx);
    const double bottom = std::ceil((local.top() + local.height()) * sy);
    constexpr double limit = std::numeric_limits<int>::max() / 2;
    for (double v : {left, top, right, bottom})
        if (!std::isfinite(v) || std::abs(v) > limit)
            return {};
    if (right <= left || bottom <= top)
        return {};
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QRect devicePixels(const QRect& geometry, double devicePixelRatio)
{
    return QRect(geometry.topLeft(), QSize(int(std::lround(geometry.width() * devicePixelRatio)),
                                           int(std::lround(geometry.height() * devicePixelRatio))));
}

} // namespace tolvan::ScreenGeometry
