#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The picture of the whole screen with every chosen area framed in red and
// numbered, so the agent can tell where each area lies.
namespace tolvan::OverviewRenderer {

struct Frame {
    QRectF rect; // screen points, origin top-left, y down
    int number = 0;
};

// The frozen screen (pixels) scaled so that its longer side is longEdge
// pixels (never enlarged beyond the screen's point size), with the frames
// drawn in list order, later ones on top, each numbered by a badge on its
// top-left corner. Frames as wide as the screen (the parts of a whole page)
// have their badges in a margin at the picture's left instead, level with
// their top edges, so that no badge hides the page; the screen is then
// drawn right of that margin, and the picture's longer side stays the same.
// None when no picture can be made (empty screen or image, a size too big
// for memory).
std::optional<QImage> render(const QImage& frozen, QSizeF screenSize, const QList<Frame>& frames, double longEdge);

} // namespace tolvan::OverviewRenderer
