#include "secrets/Redactor.h"

#include <QColorSpace>
#include <QPainter>

namespace tolvan::Redactor {

std::optional<QImage> paint(const QImage& image, const QList<QRectF>& rects)
{
    if (rects.isEmpty())
        return image;
    if (image.isNull())
        return std::nullopt;
    // Premultiplied RGBA keeps the image's colour space; an image without
    // one is taken as sRGB.
    QImage painted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (painted.isNull())
        return std::nullopt;
    if (!painted.colorSpace().isValid())
        painted.setColorSpace(QColorSpace::SRgb);
    QPainter painter(&painted);
    if (!painter.isActive())
        return std::nullopt;
    // Fractional edges are covered by their share of the pixel, not snapped.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 255));
    for (const QRectF& rect : rects)
        painter.drawRect(rect);
    painter.end();
    return painted;
}

} // namespace tolvan::Redactor
