#include "capture/OverviewChunks.h"

#include <algorithm>
#include <cmath>

namespace tolvan {

QList<OverviewSpan> overviewChunks(double height, double width, const QList<QRectF>& areas)
{
    // A page about one screen high per part: twice as high as the page is wide.
    const double chunk = std::isfinite(width) ? std::max(2 * width, 400.0) : 400.0;
    // In doubles on purpose: for a chunk of 400 the product is just under
    // 460, so a page of exactly 460 is cut.
    if (!(std::isfinite(height) && height > 0) || height <= 1.15 * chunk)
        return {{0, height}};

    QList<OverviewSpan> spans;
    double start = 0;
    while (true) {
        double end = 0;
        if (start + chunk >= height) {
            end = height;
        } else {
            const double cut = start + chunk;
            const auto crossed = std::find_if(areas.begin(), areas.end(), [&](const QRectF& area) {
                return area.top() < cut && cut < area.bottom();
            });
            if (crossed == areas.end())
                end = cut;
            else if (start + chunk / 2 < crossed->top() - 8)
                end = crossed->top() - 8; // stop just above the area
            else
                end = std::min(crossed->bottom() + 8, height); // run on to just below it
        }
        if (height - end < chunk / 4)
            end = height;
        spans.append({start, end});
        if (!(end < height))
            break;
        start = end;
    }
    return spans;
}

namespace {
// The frozen picture of a span: its rectangle in pixels, widened to whole
// pixels and kept inside the picture. None when nothing of it is left.
std::optional<QImage> crop(const QImage& frozen, QSizeF screenSize, const OverviewSpan& span)
{
    if (frozen.isNull() || !(screenSize.width() > 0) || !(screenSize.height() > 0))
        return std::nullopt;
    const double sx = frozen.width() / screenSize.width();
    const double sy = frozen.height() / screenSize.height();
    const double left = 0;
    const double right = screenSize.width() * sx;
    const double top = span.lower * sy;
    const double bottom = span.upper * sy;
    if (!std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom))
        return std::nullopt;
    const double x0 = std::max(std::floor(left), 0.0);
    const double y0 = std::max(std::floor(top), 0.0);
    const double x1 = std::min(std::ceil(right), double(frozen.width()));
    const double y1 = std::min(std::ceil(bottom), double(frozen.height()));
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    QImage part = frozen.copy(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)));
    if (part.isNull())
        return std::nullopt;
    return part;
}
} // namespace

QList<OverviewPart> overviewParts(const QImage& frozen, QSizeF screenSize, const QList<QRectF>& areas,
                                  bool alongPage)
{
    const QList<OverviewSpan> spans = alongPage
                                          ? overviewChunks(screenSize.height(), screenSize.width(), areas)
                                          : QList<OverviewSpan>{{0, screenSize.height()}};
    QList<OverviewPart> parts;
    parts.reserve(spans.size());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        OverviewPart part;
        part.number = int(i + 1);
        part.count = int(spans.size());
        part.span = spans[i];
        part.longEdge = alongPage ? 4000 : 768;

        // Frames sit in the part's own points, so they move up with its
        // crop; on the whole picture they stay where the areas are.
        double shift = 0;
        std::optional<QImage> cropped;
        if (part.count > 1)
            cropped = crop(frozen, screenSize, part.span);
        if (cropped) {
            part.image = std::move(*cropped);
            part.size = QSizeF(screenSize.width(), part.span.upper - part.span.lower);
            shift = part.span.lower;
        } else {
            part.image = frozen;
            part.size = screenSize;
        }

        for (qsizetype offset = 0; offset < areas.size(); ++offset) {
            const QRectF& area = areas[offset];
            const double centre = area.center().y();
            if (!(part.span.lower <= centre && centre < part.span.upper))
                continue;
            part.members.append(int(offset));
            part.frames.append({area.translated(0, -shift), int(offset + 1)});
        }
        parts.append(std::move(part));
    }
    return parts;
}

std::optional<QImage> renderOverviewPart(const OverviewPart& part)
{
    return OverviewRenderer::render(part.image, part.size, part.frames, part.longEdge);
}

} // namespace tolvan
