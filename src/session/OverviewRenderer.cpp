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

// A frame as wide as the screen (a part of a whole page) leaves no room
// beside it for its badge: on the frame, the badge would hide the first
// rows of the part. Such badges go into a margin at the picture's left.
bool spansTheWidth(const QRectF& area, double width, double height)
{
    return finite(area) && area.left() <= 0.5 && area.right() >= width - 0.5 && area.top() >= 0
        && area.top() < height;
}

} // namespace

std::optional<QImage> render(const QImage& frozen, QSizeF screenSize, const QList<Frame>& frames, double longEdge)
{
    const double width = screenSize.width();
    const double height = screenSize.height();
    if (frozen.isNull() || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    double s = std::min(longEdge / std::max(width, height), 1.0);
    auto W = Bitmap::rounded(width * s);
    auto H = Bitmap::rounded(height * s);
    if (!W || !H)
        return std::nullopt;

    // Lines and badges grow with the picture, as they are read at its size.
    const double k = std::max(std::max(*W, *H) / 768.0, 1.0);
    const double lineWidth = 3 * k;
    // Measured on a bitmap like the picture, which does not exist yet.
    const std::optional<QImage> ruler = Bitmap::make({1, 1});
    if (!ruler)
        return std::nullopt;
    const QFontMetricsF metrics(pixelFont(14 * k, QFont::Bold, &*ruler), &*ruler);
    const auto diameter = [&](const QString& label) { return std::max(24 * k, 10 * k + metrics.horizontalAdvance(label)); };

    // The margin for the badges of frames as wide as the screen; the
    // picture's longer side stays what it was without one.
    double gutter = 0;
    for (const Frame& frame : frames)
        if (spansTheWidth(frame.rect.normalized(), width, height))
            gutter = std::max(gutter, std::ceil(diameter(QString::number(frame.number)) + 8 * k));
    if (gutter > 0) {
        const double longest = std::max(*W, *H);
        if (*W + gutter > longest) {
            s = std::min(s, (longest - gutter) / width);
            W = Bitmap::rounded(width * s);
            H = Bitmap::rounded(height * s);
            if (!W || !H || *W < 1 || *H < 1)
                return std::nullopt;
        }
    }
    const int left = int(gutter);
    auto picture = Bitmap::make({*W + left, *H}, left > 0 ? QColor(242, 242, 242) : QColor(Qt::transparent));
    if (!picture)
        return std::nullopt;

    const QImage screen = screenAt(frozen, QSize(*W, *H));
    if (screen.isNull())
        return std::nullopt;

    QPainter painter(&*picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(left, 0, *W, *H), screen);
    if (frames.isEmpty()) {
        painter.end();
        return picture;
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor red = MarkStyle::red();
    const QFont drawn = pixelFont(14 * k, QFont::Bold, &*picture);
    const QFontMetricsF drawnMetrics(drawn, &*picture);
    QPen pen(red, lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    // Edges far off the picture are pulled in to just outside it, so huge
    // coordinates never reach the rasterizer; what shows is unchanged.
    const double pad = lineWidth + 2;
    const auto inX = [&](double x) { return left + std::clamp(x, -pad, *W + pad); };
    const auto inY = [&](double y) { return std::clamp(y, -pad, *H + pad); };

    const auto badge = [&](const QRectF& disc, const QString& label) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(disc);
        painter.setFont(drawn);
        painter.setPen(Qt::white);
        const double labelWidth = drawnMetrics.horizontalAdvance(label);
        const double textHeight = drawnMetrics.ascent() + drawnMetrics.descent();
        painter.drawText(QPointF(disc.center().x() - labelWidth / 2,
                                 disc.center().y() - textHeight / 2 + drawnMetrics.ascent()),
                         label);
    };

    // Margin badges go down the margin in the order of their frames' tops,
    // each level with its frame's top edge or just below the one before.
    double nextFree = 1;
    QList<std::pair<double, const Frame*>> inMargin;
    for (const Frame& frame : frames) {
        const QRectF area = frame.rect.normalized();
        if (!finite(area))
            continue;
        const QRectF r(s * area.x(), s * area.y(), s * area.width(), s * area.height());
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(inX(r.left()), inY(r.top())), QPointF(inX(r.right()), inY(r.bottom()))));
        if (left > 0 && spansTheWidth(area, width, height)) {
            inMargin.append({r.top(), &frame});
            continue;
        }
        const QString label = QString::number(frame.number);
        const double D = diameter(label);
        const double x = std::max(r.left() - D / 2, 1.0);
        const double y = std::max(r.top() - D / 2, 1.0);
        if (x > *W || y > *H)
            continue;
        badge(QRectF(left + x, y, D, D), label);
    }
    std::stable_sort(inMargin.begin(), inMargin.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [top, frame] : inMargin) {
        const QString label = QString::number(frame->number);
        const double D = diameter(label);
        const double y = std::min(std::max(top - D / 2, nextFree), *H - D - 1);
        const QRectF disc(left / 2.0 - D / 2, y, D, D);
        // A badge pushed off its frame's top points back at it.
        if (std::abs(disc.center().y() - top) > 1) {
            painter.setPen(QPen(red, lineWidth / 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(disc.right(), disc.center().y()), QPointF(left, top));
        } else {
            painter.setPen(pen);
            painter.drawLine(QPointF(disc.right(), top), QPointF(left, top));
        }
        badge(disc, label);
        nextFree = disc.bottom() + 2 * k;
    }
    painter.end();
    return picture;
}

} // namespace tolvan::OverviewRenderer
