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
// drawn in list order, later ones on top. None when no picture can be made
// (empty screen or image, a size too big for memory).
std::optional<QImage> render(const QImage& frozen, QSizeF screenSize, const QList<Frame>& frames, double longEdge);

} // namespace tolvan::OverviewRenderer
