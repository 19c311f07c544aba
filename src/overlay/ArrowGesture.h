#pragma once

#include "overlay/ShapeGesture.h"

namespace tolvan {

// A dragged arrow: the badge at the press pointing at the release. An arrow
// shorter than 36 becomes a plain point mark where the button went up.
class ArrowGesture final : public ShapeGesture {
public:
    MarkTool tool() const override { return MarkTool::arrow; }
    std::optional<DrawnShape> preview(const ShapeStroke& stroke, QSizeF area, int number) const override;
    std::optional<DrawnShape> finish(const ShapeStroke& stroke, QSizeF area, int number) const override;
    QString logLine(const DrawnShape& shape, int areaNumber) const override;
};

} // namespace tolvan
