#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

namespace tolvan {

// Which window of the desktop has the focus, and asking the window manager
// to give it to another: what a dialog needs that must take the keyboard
// from another application and give it back when it closes. Main thread;
// windows are X ids as QWidget::winId() gives them for the program's own.
class WindowFocus {
public:
    virtual ~WindowFocus();

    struct Window {
        quint64 id = 0;
        std::optional<qint64> pid; // the process that owns it, where it says
        bool operator==(const Window&) const = default;
    };

    // The window the desktop reports as active; none when no window is, or
    // the desktop does not say.
    virtual std::optional<Window> active() = 0;
    // Asks the window manager to activate `window` (raise it, focus it) the
    // way a pager or a taskbar does, which focus-stealing prevention lets
    // through. False when the request could not be sent at all; the window
    // manager may still decline.
    virtual bool activate(quint64 window) = 0;
    // Whether the window manager still holds `window`, one of the program's
    // own: it manages it, shown, minimized or on a workspace not shown now.
    // False for a window withdrawn or destroyed behind the program's back;
    // none where no window manager says (none runs, or no desktop).
    virtual std::optional<bool> held(quint64 window);
    // Asks the window manager to move `window`, one of the program's own,
    // to the workspace shown now when it is on another one. False when it
    // is there already, on every workspace, or the desktop cannot tell.
    virtual bool moveHere(quint64 window);

    // The one that refuses everything: no active window, no activation.
    static std::unique_ptr<WindowFocus> refusing();
};

} // namespace tolvan
