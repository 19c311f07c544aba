#pragma once

#include "overlay/ShapeGesture.h"

namespace tolvan {

// A dragged box: the rect between press and release, clipped to the area,
// square with Shift; too small below 6 × 6.
class BoxGesture final : public ShapeGesture {
public:
    MarkTool tool() const override { return MarkTool::box; }
    std::optional<DrawnShape> preview(const ShapeStroke& stroke, QSizeF area, int number) const override;
    std::optional<DrawnShape> finish(const ShapeStroke& stroke, QSizeF area, int number) const override;
    QString logLine(const DrawnShape& shape, int areaNumber) const override;
};

} // namespace tolvan
