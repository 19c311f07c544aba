/*
 * Paints the tray artwork into a premultiplied image at the requested scale, and composes the
 * status marks over a copy of it. The dot and ring squares both come from markSize, so both marks
 * scale with the icon's height.
 */
#include "app/MenuIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvan::MenuIcon {

QImage base(int size, qreal devicePixelRatio)
{
    // The painter works in device-independent units because the image carries the ratio: size 16
    // at ratio 2 gives a 32-pixel image.
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // For size 16 the line is about 1.33, the inset 0.67 + 1.28 ≈ 1.95 keeps half the stroke
    // inside the edge, the arms are 4.48 and the centre's radius 2.24.
    const qreal line = std::max(1.0, s / 12.0);
    QPen pen(ink, line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setPen(pen);
    // Four corner brackets: the frame of a selected area.
    const qreal inset = line / 2 + s * 0.08;
    const qreal arm = s * 0.28;
    const QRectF box(inset, inset, s - 2 * inset, s - 2 * inset);
    const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    // Each row holds the two arm directions from the matching corner, pointing inward along both
    // edges, so every bracket opens towards the centre.
    const QPointF towards[4][2] = {{{arm, 0}, {0, arm}}, {{-arm, 0}, {0, arm}}, {{-arm, 0}, {0, -arm}}, {{arm, 0}, {0, -arm}}};
    for (int i = 0; i < 4; ++i) {
        QPainterPath path;
        path.moveTo(corners[i] + towards[i][0]);
        path.lineTo(corners[i]);
        path.lineTo(corners[i] + towards[i][1]);
        painter.drawPath(path);
    }
    // A filled centre: the shot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const qreal r = s * 0.14;
    painter.drawEllipse(QPointF(s / 2, s / 2), r, r);
    return image;
}

qreal markSize(qreal height)
{
    // An icon 22 high gets marks 7.92 across; below about 11.1 high, the 4-unit floor takes over.
    return std::max(0.36 * height, 4.0);
}

QRectF dotSquare(QSizeF size)
{
    const qreal d = markSize(size.height());
    return QRectF(size.width() - d, 0, d, d);
}

QRectF ringSquare(QSizeF size)
{
    const qreal d = markSize(size.height());
    // The ring's square is one unit wider and one unit in from the bottom and right: for 22×22 it
    // runs from 13.08 to 22.0 on both axes.
    return QRectF(size.width() - d - 1, size.height() - d - 1, d + 1, d + 1);
}

QImage draw(const QImage& base, bool waiting, bool preparing, const QColor& color)
{
    if (!waiting && !preparing)
        return base;
    const qreal ratio = base.devicePixelRatio();
    const QSizeF size = QSizeF(base.size()) / ratio;
    QImage image(base.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(preparing ? 0.45 : 1.0);
    painter.drawImage(QRectF(QPointF(0, 0), size), base);
    // Opacity is restored before the marks, so the dot and the ring are never dimmed along with
    // the artwork.
    painter.setOpacity(1.0);
    if (waiting) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(dotSquare(size));
    }
    if (preparing) {
        const QRectF s = ringSquare(size);
        // Clearing a disc one unit larger than the ring's square on each side cuts a transparent
        // gap in the artwork, and the ring is then stroked one unit inside the square, so the gap
        // surrounds it.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(s.adjusted(-1, -1, 1, 1));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 1.5));
        painter.drawEllipse(s.adjusted(1, 1, -1, -1));
    }
    return image;
}

} // namespace tolvan::MenuIcon
