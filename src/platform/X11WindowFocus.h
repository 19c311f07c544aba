#pragma once

#include "platform/WindowFocus.h"

namespace tolvan {

// The focus on an X11 desktop through EWMH: the root window's
// _NET_ACTIVE_WINDOW read, and a _NET_ACTIVE_WINDOW request sent to the
// window manager. It talks over the application's own Qt connection, so a
// request for a window Qt has just mapped reaches the window manager after
// the map. Without that connection (another Qt platform) it refuses.
class X11WindowFocus final : public WindowFocus {
public:
    std::optional<Window> active() override;
    bool activate(quint64 window) override;
    // By the window's WM_STATE, while a window manager runs.
    std::optional<bool> held(quint64 window) override;
    // By _NET_WM_DESKTOP against the root's _NET_CURRENT_DESKTOP.
    bool moveHere(quint64 window) override;
};

} // namespace tolvan
