#pragma once

#include "platform/WindowStates.h"

namespace tolvan {

// EWMH window states over the application's own X connection (Qt's), so
// they reach the window manager in order with Qt's own map request:
// _NET_WM_STATE ABOVE, STICKY, SKIP_TASKBAR and SKIP_PAGER, and
// _NET_WM_DESKTOP 0xFFFFFFFF (every desktop).
class X11WindowStates final : public WindowStates {
public:
    bool keepAboveOnAllDesktops(quint64 window) override;
};

} // namespace tolvan
