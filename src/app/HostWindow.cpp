#include "app/HostWindow.h"

#include "platform/WindowFocus.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvan {

HostWindow::HostWindow(QWidget* view, const QString& objectName, std::unique_ptr<WindowFocus> focus)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_view(view),
      m_focus(focus ? std::move(focus) : WindowFocus::refusing())
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The view decides the size; a fixed size is what tells the window
    // manager that the window cannot be resized.
    setFixedSize(m_view->size());
}

HostWindow::~HostWindow() = default;

void HostWindow::bringForward()
{
    if (!m_placed) {
        m_placed = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    show();
    raise();
    activateWindow();
    // Asked the way a pager asks, which focus-stealing prevention lets
    // through: the user asked for this window just now.
    m_focus->activate(winId());
}

} // namespace tolvan
