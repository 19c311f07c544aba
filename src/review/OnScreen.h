#pragma once

class QWidget;

namespace tolvan::OnScreen {

// Notes that a top-level window was just shown: for a moment, while it is
// not on the screen yet, it counts as on its way there, not as gone.
void watch(QWidget* window);

// Whether the window is shown on the screen now: shown, not minimized, and
// mapped on the screen (or shown just now). A window withdrawn or
// destroyed from outside (some tools "close" a window so) stays visible to
// the program but is nowhere to be seen; it is made anew then.
bool onScreen(const QWidget* window);

} // namespace tolvan::OnScreen
