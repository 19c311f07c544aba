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
    // Once the loop has ended, not when the quit is asked for: the turn of
    // the loop that brought the quit still runs whatever else it found due
    // (a timer, the display's answer to a frame), and that must come before
    // the steps, whose last word is the log's last line.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Shutdown::finish);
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
    QCoreApplication::exit(0);
}

void Shutdown::finish()
{
    if (m_finished)
        return;
    m_finished = true;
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
