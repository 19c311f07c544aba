#pragma once

#include "platform/WindowList.h"

#include <QObject>

namespace tolvan {

// Tells when another window becomes the active one (the window manager's
// _NET_ACTIVE_WINDOW), with the window as the window list describes it.
// Main thread: changes arrive through the event loop.
class ActiveWindowWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ActiveWindowWatch() override;

    // The active window now; none when there is none.
    virtual std::optional<WindowList::Window> active() = 0;

signals:
    void activated(const tolvan::WindowList::Window& window);
};

} // namespace tolvan
