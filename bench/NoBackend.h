#pragma once

#include "capture/CaptureBackend.h"

#include <optional>

namespace tolvan::bench {

// A capture backend that never captures: the benches hand their pictures to
// the screenshot service directly.
class NoBackend : public CaptureBackend {
public:
    QFuture<Outcome> capture(const CaptureRequest&, bool) override
    {
        return QtFuture::makeReadyFuture<Outcome>(std::optional<Captured>());
    }
    SelectionOverlay* activeOverlay() const override { return nullptr; }
};

} // namespace tolvan::bench
