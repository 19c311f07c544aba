#include "app/ReachableOverAlerts.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tolvan {

ReachableOverAlerts::ReachableOverAlerts(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

ReachableOverAlerts::~ReachableOverAlerts()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void ReachableOverAlerts::keep(QWidget* window)
{
    if (window && !m_kept.contains(window))
        m_kept.append(window);
}

bool ReachableOverAlerts::kept(const QWindow* window) const
{
    for (const QPointer<QWidget>& widget : m_kept)
        if (widget && widget->windowHandle() == window)
            return true;
    // The tray icon is Qt's own window, embedded into the tray.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window && widget->inherits("QSystemTrayIconSys"))
            return true;
    return false;
}

bool ReachableOverAlerts::eventFilter(QObject* watched, QEvent* event)
{
    // Sent to a window as a modal window comes to block it, or as it shows
    // while one does.
    if (event->type() == QEvent::WindowBlocked && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        QWindow* modal = QGuiApplication::modalWindow();
        // Qt looks again at once and finds the window no longer blocked.
        if (modal && modal != window && kept(window))
            window->setTransientParent(modal);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvan
