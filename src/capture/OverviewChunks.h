#pragma once

#include "session/OverviewRenderer.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace tolvan {

// A half-open vertical range [lower, upper) of a frozen screen or page, in
// its points (origin top-left, y down).
struct OverviewSpan {
    double lower = 0;
    double upper = 0;
    bool operator==(const OverviewSpan&) const = default;
};

// How a captured page of that height and width (points) is cut into
// overview parts of about one chunk each (twice the width, at least 400):
// cuts move off the first area they would run through, a short remainder
// joins the part before. The spans are contiguous and run from 0 to height.
// A height that is no positive finite number gives the single span [0, height).
QList<OverviewSpan> overviewChunks(double height, double width, const QList<QRectF>& areas);

// One overview image of a shot, ready for OverviewRenderer::render.
struct OverviewPart {
    int number = 1;          // p, from 1
    int count = 1;           // P
    OverviewSpan span;
    QImage image;            // the frozen picture of the span (or all of it, see frames)
    QSizeF size;             // the picture's size in points
    QList<OverviewRenderer::Frame> frames; // the members' areas in the picture's points, numbered offset + 1
    QList<int> members;      // offsets of the areas whose vertical centre lies in the span, ascending
    double longEdge = 768;   // 4000 along a page
};

// The overview parts of a shot: along a page cut by overviewChunks(),
// otherwise one part showing the whole frozen screen. areas are the areas'
// rectangles in screen-local points, in area order. When the crop of a span
// yields no pixels the part shows the whole frozen picture, and its frames
// then stay where the areas are on that whole picture.
QList<OverviewPart> overviewParts(const QImage& frozen, QSizeF screenSize, const QList<QRectF>& areas,
                                  bool alongPage);

// The part drawn: OverviewRenderer::render with its image, size, frames and
// long edge. None when no picture can be made.
std::optional<QImage> renderOverviewPart(const OverviewPart& part);

} // namespace tolvan
