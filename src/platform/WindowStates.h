#pragma once

#include <QtGlobal>

#include <memory>

namespace tolvan {

// Window-manager states of the program's own managed windows (QWindow::winId())
// that Qt has no flag for. Main thread.
class WindowStates {
public:
    virtual ~WindowStates();

    // Keeps the window above ordinary windows, on every workspace, and out of
    // the taskbar and the pager. Before the window is shown this sets its
    // initial states; once it is shown the window manager is asked. False
    // when the desktop cannot.
    virtual bool keepAboveOnAllDesktops(quint64 window) = 0;

    // One that can do nothing, for a family without a desktop.
    static std::unique_ptr<WindowStates> refusing();
};

} // namespace tolvan
