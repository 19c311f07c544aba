#include "app/SettingsWindow.h"

#include "platform/WindowFocus.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvan {

SettingsWindow::SettingsWindow(SettingsView::Sources sources, std::optional<SettingsView::Page> first,
                               std::unique_ptr<WindowFocus> focus)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_view(new SettingsView(std::move(sources), first)),
      m_focus(focus ? std::move(focus) : WindowFocus::refusing())
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("Tolvan Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The view decides the size; a fixed size is what tells the window
    // manager that the window cannot be resized.
    setFixedSize(m_view->size());
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::bringForward()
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
