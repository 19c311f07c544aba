#pragma once

#include "platform/ActiveWindowWatch.h"

#include <memory>

class QSocketNotifier;

namespace tolvan {

class X11WindowList;

// ActiveWindowWatch on an X server: property changes of the root window,
// read over a connection of its own whenever the event loop sees it has
// something to read.
class X11ActiveWindowWatch final : public ActiveWindowWatch {
    Q_OBJECT

public:
    // None when the display does not answer.
    static std::unique_ptr<X11ActiveWindowWatch> open();
    ~X11ActiveWindowWatch() override;

    std::optional<WindowList::Window> active() override;

private:
    struct Connection;
    explicit X11ActiveWindowWatch(std::unique_ptr<Connection> connection);
    void read();

    std::unique_ptr<Connection> m_x;
    std::unique_ptr<X11WindowList> m_list;
    QSocketNotifier* m_notifier = nullptr;
    std::optional<quint32> m_last;
};

} // namespace tolvan
