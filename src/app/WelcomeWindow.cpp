#include "app/WelcomeWindow.h"

#include "platform/WindowFocus.h"

namespace tolvan {

WelcomeWindow::WelcomeWindow(WelcomeView::Sources sources, std::optional<OnboardingStep> start,
                             std::unique_ptr<WindowFocus> focus)
    : HostWindow(new WelcomeView(std::move(sources), start), QStringLiteral("welcomeWindow"), std::move(focus))
{
    setWindowTitle(tr("Tolvan"));
}

WelcomeWindow::~WelcomeWindow() = default;

} // namespace tolvan
