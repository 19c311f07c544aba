#pragma once

class QWidget;

namespace tolvan {
class WindowFocus;
}

namespace tolvan::OnScreen {

// Notes that a top-level window was just shown: for a moment, while it is
// not on the screen yet, it counts as on its way there, not as gone.
void watch(QWidget* window);

// Whether the user still has the window: shown, and held by the window
// manager (`manager`, when given and a window manager answers: on the
// screen, minimized or on another workspace), else on the screen or
// minimized as Qt knows it; or shown just now. Such a window, even behind
// others, is the user's, with whatever they typed in it: it is brought back,
// never replaced. A window withdrawn or destroyed from outside (some tools
// "close" a window so) stays visible to the program but is nowhere to be
// seen; it is made anew then.
bool held(const QWidget* window, WindowFocus* manager = nullptr);

} // namespace tolvan::OnScreen
