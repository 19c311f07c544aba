#include "session/MarkRenderer.h"

#include "core/Log.h"
#include "session/MarkStyle.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvan::MarkRenderer {

double unit(double pointScale, double outputScale)
{
    // Scales that are no usable number count as 1: drawn at the picture's
    // own size, not shrunk afterwards.
    if (!std::isfinite(pointScale) || pointScale <= 0)
        pointScale = 1;
    if (!std::isfinite(outputScale))
        outputScale = 1;
    return std::max(pointScale, 28 / (24 * std::max(outputScale, 0.01)));
}

namespace {
// A drawable copy: ARGB32 premultiplied with the source's colour space and
// metadata. Screen grabs come as RGB32, whose pixels are already opaque
// premultiplied ones once alpha is forced, so they are copied line by line
// instead of going through the generic conversion.
QImage drawableCopy(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QImage copy(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull())
        return {};
    const quint32 opaque = image.format() == QImage::Format_RGB32 ? 0xff000000u : 0;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* __restrict in = reinterpret_cast<const quint32*>(image.constScanLine(y));
        auto* __restrict out = reinterpret_cast<quint32*>(copy.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = in[x] | opaque;
    }
    copy.setColorSpace(image.colorSpace());
    copy.setDotsPerMeterX(image.dotsPerMeterX());
    copy.setDotsPerMeterY(image.dotsPerMeterY());
    copy.setDevicePixelRatio(image.devicePixelRatio());
    copy.setOffset(image.offset());
    for (const QString& key : image.textKeys())
        copy.setText(key, image.text(key));
    return copy;
}
} // namespace

QImage render(const QList<AreaMark>& marks, const QImage& image, double pointScale, double outputScale)
{
    if (marks.isEmpty())
        return image;

    QImage canvas = drawableCopy(image);
    if (canvas.isNull()) {
        Log::write(Log::Level::error, Log::Category::pipeline,
                   QStringLiteral("marks: no bitmap for a %1×%2 image, %3 marks not drawn")
                       .arg(image.width())
                       .arg(image.height())
                       .arg(marks.size()));
        return image;
    }
    // Marks are placed in pixels of the picture, whatever its device pixel ratio says.
    const qreal ratio = canvas.devicePixelRatio();
    canvas.setDevicePixelRatio(1);

    const double u = unit(pointScale, outputScale);
    const double scale = std::isfinite(pointScale) && pointScale > 0 ? pointScale : 1;
    const QRectF bounds(0, 0, canvas.width(), canvas.height());
    QList<AreaMark> placed;
    placed.reserve(marks.size());
    for (const AreaMark& mark : marks) {
        AreaMark moved = mark.placed({0, 0}, scale);
        moved.badge = MarkStyle::clamp(moved.badge, bounds, u);
        placed.append(moved);
    }

    {
        QPainter painter(&canvas);
        MarkStyle::draw(painter, placed, u);
    }
    canvas.setDevicePixelRatio(ratio);
    return canvas;
}

} // namespace tolvan::MarkRenderer
