#pragma once

#include "settings/WelcomeView.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace tolvan {

class WindowFocus;

// The first-run walkthrough's window: an ordinary window titled "Tolvan"
// around one walkthrough view, 600 × 560, closable but neither resizable nor
// minimisable. Closing only hides it; the delegate builds a new window (and
// so a fresh view) the next time it is asked while this one is hidden.
class WelcomeWindow : public QWidget {
    Q_OBJECT

public:
    WelcomeWindow(WelcomeView::Sources sources, std::optional<OnboardingStep> start,
                  std::unique_ptr<WindowFocus> focus);
    ~WelcomeWindow() override;

    WelcomeView& view() const { return *m_view; }
    // Shows it in the middle of the screen the first time, raised and with
    // the keyboard, also while another program has it.
    void bringForward();

private:
    WelcomeView* m_view;
    std::unique_ptr<WindowFocus> m_focus;
    bool m_placed = false;
};

} // namespace tolvan
