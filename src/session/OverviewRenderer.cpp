#include "session/OverviewRenderer.h"

#include "session/Bitmap.h"
#include "session/MarkStyle.h"
#include "session/PixelFont.h"

#include <QColorSpace>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvan::OverviewRenderer {

namespace {
bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The frozen screen at the picture's size, in sRGB, averaged rather than
// sampled when it shrinks.
QImage screenAt(const QImage& frozen, QSize size)
{
    QImage screen = frozen;
    const QColorSpace space = screen.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        screen = screen.convertedToColorSpace(QColorSpace::SRgb);
    if (screen.size() != size)
        screen = screen.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return screen;
}
} // namespace

std::optional<QImage> render(const QImage& frozen, QSizeF screenSize, const QList<Frame>& frames, double longEdge)
{
    const double width = screenSize.width();
    const double height = screenSize.height();
    if (frozen.isNull() || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    const double s = std::min(longEdge / std::max(width, height), 1.0);
    const auto W = Bitmap::rounded(width * s);
    const auto H = Bitmap::rounded(height * s);
    if (!W || !H)
        return std::nullopt;
    auto picture = Bitmap::make({*W, *H});
    if (!picture)
        return std::nullopt;

    const QImage screen = screenAt(frozen, picture->size());
    if (screen.isNull())
        return std::nullopt;

    QPainter painter(&*picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, *W, *H), screen);
    if (frames.isEmpty()) {
        painter.end();
        return picture;
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double k = std::max(std::max(*W, *H) / 768.0, 1.0);
    const double lineWidth = 3 * k;
    const QColor red = MarkStyle::red();
    const QFont font = pixelFont(14 * k, QFont::Bold, &*picture);
    const QFontMetricsF metrics(font, &*picture);
    QPen pen(red, lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    // Edges far off the picture are pulled in to just outside it, so huge
    // coordinates never reach the rasterizer; what shows is unchanged.
    const double pad = lineWidth + 2;
    const auto inX = [&](double x) { return std::clamp(x, -pad, *W + pad); };
    const auto inY = [&](double y) { return std::clamp(y, -pad, *H + pad); };

    for (const Frame& frame : frames) {
        const QRectF area = frame.rect.normalized();
        if (!finite(area))
            continue;
        const QRectF r(s * area.x(), s * area.y(), s * area.width(), s * area.height());

        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(inX(r.left()), inY(r.top())), QPointF(inX(r.right()), inY(r.bottom()))));

        const QString label = QString::number(frame.number);
        const double labelWidth = metrics.horizontalAdvance(label);
        const double D = std::max(24 * k, 10 * k + labelWidth);
        const double left = std::max(r.left() - D / 2, 1.0);
        const double top = std::max(r.top() - D / 2, 1.0);
        if (left > *W || top > *H)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(QRectF(left, top, D, D));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const double textHeight = metrics.ascent() + metrics.descent();
        painter.drawText(QPointF(left + D / 2 - labelWidth / 2, top + D / 2 - textHeight / 2 + metrics.ascent()), label);
    }
    painter.end();
    return picture;
}

} // namespace tolvan::OverviewRenderer
