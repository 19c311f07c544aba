#pragma once

namespace tolvan {

class OverlayVoice;
class X11CaptureBackend;

// Gives the capture backend the selection overlay for its interactive
// captures. The composition root calls it: capture itself never depends on
// the overlay. Without `voice` the overlays run without dictation.
void installSelectionOverlay(X11CaptureBackend& backend, OverlayVoice* voice = nullptr);

} // namespace tolvan
