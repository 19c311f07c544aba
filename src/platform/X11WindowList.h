#pragma once

#include "platform/WindowList.h"

#include <QByteArray>

#include <memory>

namespace tolvan {

// WindowList on an X server, over one XCB connection of its own.
//
// The windows and their stacking come from the window manager's
// _NET_CLIENT_LIST_STACKING; without an EWMH window manager, from the root
// window's children and the client windows (those with WM_STATE) inside
// them. All properties of all windows are asked for at once and the replies
// read afterwards, so a whole list costs a few round trips however many
// windows there are. A window that vanishes while it is read comes back
// without bounds.
class X11WindowList final : public WindowList {
public:
    enum class Source {
        windowManager, // _NET_CLIENT_LIST_STACKING, else the window tree
        windowTree,    // the window tree only
    };

    // `display` as for XOpenDisplay; empty means $DISPLAY.
    explicit X11WindowList(const QByteArray& display = {}, Source source = Source::windowManager);
    ~X11WindowList() override;

    bool connected() override;
    std::optional<QList<Window>> onScreen() override;
    std::optional<Window> active() override;

private:
    struct Connection;
    bool connect();

    QByteArray m_display;
    Source m_source;
    std::unique_ptr<Connection> m_x;
};

} // namespace tolvan
