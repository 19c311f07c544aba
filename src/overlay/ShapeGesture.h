#pragma once

#include "overlay/MarkTool.h"
#include "session/AreaMark.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvan {

// One drag of a drawing tool inside an area, in the area's own points
// (origin at its top-left corner).
struct ShapeStroke {
    QPointF from;          // the press
    QPointF to;            // the pointer now, or the release
    QList<QPointF> path;   // the marker's recorded points from the press on, without `to`
    bool square = false;   // Shift held
};

// What a drag makes in its area: a mark or a cover, area-local.
struct DrawnShape {
    std::optional<AreaMark> mark;
    std::optional<QRectF> cover;
};

// How one drawing tool turns a drag into a mark or a cover. One small type
// per tool, so a new kind of mark is one new file and one line in of().
class ShapeGesture {
public:
    virtual ~ShapeGesture();

    virtual MarkTool tool() const = 0;

    // What follows the pointer while the drag goes on; none when there is
    // nothing to show yet. `number` is the number the mark would get.
    virtual std::optional<DrawnShape> preview(const ShapeStroke& stroke, QSizeF area, int number) const = 0;

    // What the release adds to an area of that size; none when the drag stays
    // below the tool's threshold (then nothing changes).
    virtual std::optional<DrawnShape> finish(const ShapeStroke& stroke, QSizeF area, int number) const = 0;

    // The log line of a finished shape in area number `areaNumber`.
    virtual QString logLine(const DrawnShape& shape, int areaNumber) const = 0;

    // The gesture of a drawing tool; none for the point tool, whose click
    // places a point mark instead.
    static const ShapeGesture* of(MarkTool tool);

protected:
    // The point kept inside [0, w] × [0, h].
    static QPointF inside(QPointF point, QSizeF area);
    // The badge position kept inside the area, as every badge is.
    static QPointF badgeInside(QPointF point, QSizeF area);
    // The rect a drag spans (squared when asked), clipped to the area; none
    // when it is empty or narrower or lower than the smallest shape.
    static std::optional<QRectF> draggedFrame(const ShapeStroke& stroke, QSizeF area, bool square);
};

} // namespace tolvan
