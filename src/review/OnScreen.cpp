#include "review/OnScreen.h"

#include "platform/WindowFocus.h"

#include <QDateTime>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace tolvan::OnScreen {

namespace {

constexpr const char* shownAt = "tolvanShownAt";
// How long a window just shown may take to reach the screen.
constexpr qint64 arrivingMs = 2000;

} // namespace

void watch(QWidget* window)
{
    if (window)
        window->setProperty(shownAt, QDateTime::currentMSecsSinceEpoch());
}

bool held(const QWidget* window, WindowFocus* manager)
{
    if (!window || !window->isVisible())
        return false;
    // The window manager said so: the window is iconic, in the taskbar or on
    // a workspace not shown now.
    if (window->isMinimized())
        return true;
    const QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed())
        return true;
    // Off the screen and not minimized to Qt: the window manager knows
    // whether it still holds the window on a workspace not shown now.
    if (manager && window->internalWinId())
        if (const std::optional<bool> managed = manager->held(quint64(window->internalWinId())); managed && *managed)
            return true;
    // Not on the screen: on its way there when it was shown just now, else
    // gone.
    const QVariant at = window->property(shownAt);
    return !at.isValid() || QDateTime::currentMSecsSinceEpoch() - at.toLongLong() < arrivingMs;
}

} // namespace tolvan::OnScreen
