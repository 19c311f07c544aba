#include "app/TriggerRequest.h"

#include "capture/ScreenGeometry.h"

namespace tolvan {

TriggerRequest TriggerRequest::choose(bool capturing, bool otherHeld, const std::optional<QRectF>& pinned,
                                      const QList<QRectF>& screens)
{
    // An area pinned on a display that has since been unplugged falls back
    // to a free selection rather than shooting nothing.
    if (capturing || otherHeld || !pinned || !ScreenGeometry::screen(pinned->center(), screens))
        return {CaptureRequest::interactive(), std::nullopt};
    return {CaptureRequest::region(*pinned), *pinned};
}

} // namespace tolvan
