#pragma once

#include "app/HostWindow.h"
#include "settings/SettingsView.h"

#include <memory>
#include <optional>

namespace tolvan {

// The settings window: "Tolvan Settings" around the settings view,
// 900 × 620. Closing only hides it: it keeps its page and state and is never
// built again.
class SettingsWindow : public HostWindow {
    Q_OBJECT

public:
    SettingsWindow(SettingsView::Sources sources, std::optional<SettingsView::Page> first,
                   std::unique_ptr<WindowFocus> focus);
    ~SettingsWindow() override;

    SettingsView& view() const { return static_cast<SettingsView&>(hosted()); }
};

} // namespace tolvan
