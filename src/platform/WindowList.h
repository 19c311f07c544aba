#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace tolvan {

// The top-level windows of the desktop's applications, read afresh on every
// call: nothing about windows is kept between calls. Coordinates are device
// pixels of the whole desktop (origin at the top-left of the virtual
// screen). Main thread only.
class WindowList {
public:
    struct Window {
        quint32 id = 0;
        // The window with its frame, in desktop pixels; none when the window
        // could not be measured (it vanished while it was read).
        std::optional<QRect> bounds;
        // The frame's band above the window (where the window manager draws
        // the title), in desktop pixels: the top of `bounds` as high as the
        // frame's top edge; none without a frame that has one.
        std::optional<QRect> titleBar;
        std::optional<qint32> pid;     // the process the window says it belongs to
        std::optional<double> opacity; // 0…1, when the window sets one
        // An ordinary application window (normal, dialog, utility, toolbar, or
        // no type at all); false for docks, menus, tooltips, notifications …
        bool normalLayer = true;
        // The first window type (_NET_WM_WINDOW_TYPE) this list knows; none
        // when the window names no known type.
        enum class Type {
            normal, dialog, utility, toolbar, desktop, dock, menu, splash, dropdownMenu, popupMenu, tooltip,
            notification, combo, dnd
        };
        std::optional<Type> type;
        // Window-manager states (_NET_WM_STATE) that decide a window's layer.
        bool above = false;      // kept above the ordinary windows
        bool below = false;      // kept below them
        bool fullscreen = false;
        QString instance;    // WM_CLASS, first part; empty when unset
        QString windowClass; // WM_CLASS, second part; empty when unset
        QString title;       // empty when the window has none
    };

    virtual ~WindowList();

    // Whether the window system answers at all.
    virtual bool connected() = 0;

    // The windows that are on screen now (mapped, not minimized, on the
    // current workspace or on all), front to back; none without a window
    // system to ask.
    virtual std::optional<QList<Window>> onScreen() = 0;

    // The window that has the input focus as the window manager reports it;
    // none when there is none or no window system.
    virtual std::optional<Window> active() = 0;
};

} // namespace tolvan
