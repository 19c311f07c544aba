#include "overlay/ShapeGesture.h"

#include "overlay/ArrowGesture.h"
#include "overlay/BoxGesture.h"
#include "overlay/CoverGesture.h"
#include "overlay/MarkerGesture.h"
#include "overlay/OvalGesture.h"
#include "overlay/OverlayMetrics.h"
#include "session/MarkStyle.h"

#include <algorithm>

namespace tolvan {

ShapeGesture::~ShapeGesture() = default;

const ShapeGesture* ShapeGesture::of(MarkTool tool)
{
    static const BoxGesture box;
    static const OvalGesture oval;
    static const CoverGesture cover;
    static const ArrowGesture arrow;
    static const MarkerGesture marker;
    switch (tool) {
    case MarkTool::point: return nullptr;
    case MarkTool::box: return &box;
    case MarkTool::oval: return &oval;
    case MarkTool::cover: return &cover;
    case MarkTool::arrow: return &arrow;
    case MarkTool::marker: return &marker;
    }
    return nullptr;
}

QPointF ShapeGesture::inside(QPointF point, QSizeF area)
{
    return {std::clamp(point.x(), 0.0, std::max(area.width(), 0.0)),
            std::clamp(point.y(), 0.0, std::max(area.height(), 0.0))};
}

QPointF ShapeGesture::badgeInside(QPointF point, QSizeF area)
{
    return MarkStyle::clamp(point, QRectF(QPointF(0, 0), area), 1);
}

std::optional<QRectF> ShapeGesture::draggedFrame(const ShapeStroke& stroke, QSizeF area, bool square)
{
    const QRectF frame = MarkStyle::shapeRect(inside(stroke.from, area), inside(stroke.to, area), square)
                             .normalized()
                             .intersected(QRectF(QPointF(0, 0), area));
    if (frame.isEmpty() || frame.width() < OverlayMetrics::minimumShapeSide
        || frame.height() < OverlayMetrics::minimumShapeSide)
        return std::nullopt;
    return frame;
}

} // namespace tolvan
