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
    const QWindow* handle = window->windowHandle();
    if (!handle)
        return true;
    // Not held: on its way to the screen when it was shown just now, else
    // gone.
    const auto arriving = [window] {
        const QVariant at = window->property(shownAt);
        return !at.isValid() || QDateTime::currentMSecsSinceEpoch() - at.toLongLong() < arrivingMs;
    };
    // The window manager knows whether it still holds the window, also on a
    // workspace not shown now (Qt does not count that as minimized) and
    // after a tool destroyed it while it was minimized.
    if (manager && window->internalWinId())
        if (const std::optional<bool> managed = manager->held(quint64(window->internalWinId())))
            return *managed || arriving();
    // Without one to ask, Qt's idea: minimized (in the taskbar) or on the
    // screen.
    return window->isMinimized() || handle->isExposed() || arriving();
}

} // namespace tolvan::OnScreen
