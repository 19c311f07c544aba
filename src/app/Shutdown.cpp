#include "app/Shutdown.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tolvan {

Shutdown::Shutdown(std::function<void()> steps, QObject* parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
    qApp->installEventFilter(this);
}

Shutdown::~Shutdown()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void Shutdown::request()
{
    if (m_requested)
        return;
    m_requested = true;
    if (m_steps)
        m_steps();
    // Hidden, not closed: no close event to refuse, and a window that shows
    // itself again while another one hides is not waited for. A hide may
    // take other windows along, so each is looked at as it comes.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        if (window && window->isVisible())
            window->hide();
    QCoreApplication::exit(0);
}

bool Shutdown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit) {
        request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvan
