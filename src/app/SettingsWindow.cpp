/*
 * Builds the settings window: HostWindow receives a new SettingsView made from the sources and the
 * first page, under the object name settingsWindow.
 */
#include "app/SettingsWindow.h"

#include "platform/WindowFocus.h"

namespace tolvan {

SettingsWindow::SettingsWindow(SettingsView::Sources sources, std::optional<SettingsView::Page> first,
                               std::unique_ptr<WindowFocus> focus)
    : HostWindow(new SettingsView(std::move(sources), first), QStringLiteral("settingsWindow"), std::move(focus))
{
    setWindowTitle(tr("Tolvan Settings"));
}

SettingsWindow::~SettingsWindow() = default;

} // namespace tolvan
