#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>

#include <optional>

namespace tolvan {

// What the pointer is over on the pinned frame.
struct PinnedGrip {
    enum class Kind { resize, move, close };
    Kind kind = Kind::move;
    // For resize: the edges that follow the pointer.
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;

    static PinnedGrip move() { return {Kind::move}; }
    static PinnedGrip close() { return {Kind::close}; }
    static PinnedGrip resize(bool left, bool right, bool top, bool bottom)
    {
        return {Kind::resize, left, right, top, bottom};
    }
    bool operator==(const PinnedGrip&) const = default;
};

// Where the pinned frame draws and takes the pointer, in the coordinates of
// its window: the window is the pinned area grown by `margin` on every side,
// y down. Pure geometry.
struct PinnedLayout {
    static constexpr double margin = 36;
    static constexpr double minWidth = 60;
    static constexpr double minHeight = 40;

    QRectF frame;            // the area inside the window: (36, 36, w, h)
    bool labelInside = false; // label and close button inside the area's top
    double labelTextWidth = 0;
    // The outline and brackets lie around the area instead of on its edge.
    // For a desktop without a compositor: there the frame's window is cut
    // to what it draws, and a shot of the area would otherwise hang on the
    // windows below repainting the edge the hidden frame leaves behind.
    bool around = false;

    // The layout of an area of `size`; the label goes inside when less than
    // 34 points lie between the area's top and the top of the screen's
    // available space.
    static PinnedLayout of(QSizeF size, double areaTop, double availableTop, double labelTextWidth);

    // The window's rectangle for a pinned area (global points).
    static QRectF windowRect(const QRectF& area) { return area.adjusted(-margin, -margin, margin, margin); }

    QRectF labelRect() const;
    QRectF closeRect() const;
    // The rectangle the outline's strokes (4 and 2 points wide) run along.
    QRectF outlineRect() const;
    // The rectangle whose corners the brackets (7 points wide) sit on, and
    // the length of their arms.
    QRectF bracketRect() const;
    double bracketArm() const;
    // The grip under a point of the window; none between the grips, where
    // clicks go to the window below.
    std::optional<PinnedGrip> grip(QPointF point) const;

    // Where the pointer is taken: the label, the close button, the edges
    // (6 points either side) and the corners (10). Window points.
    QRegion inputRegion() const;
    // Where something is drawn: the window's shape when no compositor
    // blends translucent pixels. Window points.
    QRegion paintedRegion() const;

    // The area after the pointer moved by `delta` since it went down on
    // `grip` with the area at `start`: moved within `bounds` (the union of
    // the screens), or resized to at least 60 × 40 within it.
    static QRectF dragged(const PinnedGrip& grip, const QRectF& start, QPointF delta, const QRectF& bounds);
};

} // namespace tolvan
