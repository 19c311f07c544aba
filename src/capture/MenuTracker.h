#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

namespace tolvan {

// Closes the program's own menus and panels before the screen is frozen, so
// that a shot never shows them, and waits until they have left the screen.
//
// Menus are the program's shown popup windows (Qt::Popup: every QMenu, and
// the popups of combo boxes and completers); closing one is how a menu is
// cancelled. Panels, such as the tray's menu panel, register their window
// when they are made; a panel that is destroyed drops out by itself. Main
// thread only.
class MenuTracker : public QObject {
    Q_OBJECT

public:
    // Finishes after the given wait; the program's runs on a timer of the
    // event loop, so events (the menu closing) are handled meanwhile.
    using Sleeper = std::function<QFuture<void>(std::chrono::milliseconds)>;

    static constexpr std::chrono::milliseconds settle{150};
    static constexpr std::chrono::milliseconds poll{25};
    static constexpr int polls = 20;

    explicit MenuTracker(QObject* parent = nullptr);

    // Tests count the waits instead of sleeping.
    void setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }

    // A panel to close before a capture while it is visible.
    void registerPanel(QWindow* window);

    // Closes the visible registered panels (then waits 150 ms) and the open
    // menus (then polls every 25 ms, at most 20 times, until they are gone,
    // and waits 150 ms). With nothing open it finishes at once and logs
    // nothing.
    QFuture<void> closeAndSettle();

    // The popups shown now that are not registered panels.
    QList<QWindow*> openMenus() const;

private:
    QFuture<void> closeMenus();
    QFuture<void> pollMenus(int left);

    QList<QPointer<QWindow>> m_panels;
    Sleeper m_sleep;
};

} // namespace tolvan
