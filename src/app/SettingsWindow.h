#pragma once

#include "settings/SettingsView.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace tolvan {

class WindowFocus;

// The settings window: an ordinary window titled "Tolvan Settings" whose
// content is the settings view, 900 × 620, closable but neither resizable
// nor minimisable. Closing only hides it: it keeps its page and state and is
// never built again.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    SettingsWindow(SettingsView::Sources sources, std::optional<SettingsView::Page> first,
                   std::unique_ptr<WindowFocus> focus);
    ~SettingsWindow() override;

    SettingsView& view() const { return *m_view; }
    // Shows it, in the middle of the screen the first time, raised and with
    // the keyboard, also while another program has it.
    void bringForward();

private:
    SettingsView* m_view;
    std::unique_ptr<WindowFocus> m_focus;
    bool m_placed = false;
};

} // namespace tolvan
