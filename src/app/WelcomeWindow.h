#pragma once

#include "app/HostWindow.h"
#include "settings/WelcomeView.h"

#include <memory>
#include <optional>

namespace tolvan {

// The first-run walkthrough's window: "Tolvan" around one walkthrough view,
// 600 × 560. Closing only hides it; the delegate builds a new window (and so
// a fresh view) the next time it is asked while this one is hidden.
class WelcomeWindow : public HostWindow {
    Q_OBJECT

public:
    WelcomeWindow(WelcomeView::Sources sources, std::optional<OnboardingStep> start,
                  std::unique_ptr<WindowFocus> focus);
    ~WelcomeWindow() override;

    WelcomeView& view() const { return static_cast<WelcomeView&>(hosted()); }
};

} // namespace tolvan
