#include "overlay/SelectionOverlayInstall.h"

#include "capture/X11CaptureBackend.h"
#include "speech/OverlayVoice.h"
#include "overlay/SelectionOverlayController.h"

#include <QPointer>

namespace tolvan {

void installSelectionOverlay(X11CaptureBackend& backend, OverlayDesktop desktop, OverlayVoice* voice)
{
    const QPointer<OverlayVoice> weakVoice(voice);
    backend.setOverlayMaker([desktop, weakVoice]() -> std::unique_ptr<SelectionOverlay> {
        return std::make_unique<SelectionOverlayController>(desktop, weakVoice.data());
    });
    backend.setIdleRelease(&SelectionOverlayController::dropKeptWindow);
    backend.setOverlayReady(&SelectionOverlayController::readyWindow);
}

} // namespace tolvan
