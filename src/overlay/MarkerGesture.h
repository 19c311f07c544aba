#pragma once

#include "overlay/ShapeGesture.h"

namespace tolvan {

// A free-hand line: the recorded points and the release, simplified; a line
// whose bounds have a diagonal under 8 makes nothing.
class MarkerGesture final : public ShapeGesture {
public:
    MarkTool tool() const override { return MarkTool::marker; }
    std::optional<DrawnShape> preview(const ShapeStroke& stroke, QSizeF area, int number) const override;
    std::optional<DrawnShape> finish(const ShapeStroke& stroke, QSizeF area, int number) const override;
    QString logLine(const DrawnShape& shape, int areaNumber) const override;
};

} // namespace tolvan
