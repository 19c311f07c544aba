#include "overlay/WindowSnap.h"

#include "overlay/OverlayHits.h"

namespace tolvan::WindowSnap {

std::optional<Window> window(QPointF point, const QList<Window>& windows)
{
    for (const Window& candidate : windows) {
        if (OverlayHits::holds(candidate.frame, point))
            return candidate;
    }
    return std::nullopt;
}

} // namespace tolvan::WindowSnap
