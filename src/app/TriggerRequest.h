#pragma once

#include "capture/CaptureRequest.h"

#include <QList>
#include <QRectF>

#include <optional>

namespace tolvan {

// What a fired trigger asks the capture service for: the pinned area when
// one is pinned on a connected screen, otherwise a free selection. A second
// trigger during a capture and a trigger with the other modifier held always
// ask for a free selection; the service decides what the second trigger
// means for the capture that runs.
struct TriggerRequest {
    CaptureRequest request;
    std::optional<QRectF> noteNear; // the pinned area for a pinned shot, none otherwise

    // `pinned`: the pinned rectangle in global points, none when nothing is
    // pinned; `screens`: the geometries of the connected screens.
    static TriggerRequest choose(bool capturing, bool otherHeld, const std::optional<QRectF>& pinned,
                                 const QList<QRectF>& screens);

    bool operator==(const TriggerRequest&) const = default;
};

} // namespace tolvan
