#pragma once

#include "overlay/OverlayDesktop.h"

namespace tolvan {

class OverlayVoice;
class X11CaptureBackend;

// Gives the capture backend the selection overlay for its interactive
// captures. The composition root calls it: capture itself never depends on
// the overlay. Each overlay reads `desktop`; without `voice` the overlays
// run without dictation. The window the overlays share goes when the
// backend gives back its memory for idling.
void installSelectionOverlay(X11CaptureBackend& backend, OverlayDesktop desktop, OverlayVoice* voice = nullptr);

} // namespace tolvan
