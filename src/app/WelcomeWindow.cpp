#include "app/WelcomeWindow.h"

#include "platform/WindowFocus.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvan {

WelcomeWindow::WelcomeWindow(WelcomeView::Sources sources, std::optional<OnboardingStep> start,
                             std::unique_ptr<WindowFocus> focus)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_view(new WelcomeView(std::move(sources), start)),
      m_focus(focus ? std::move(focus) : WindowFocus::refusing())
{
    setObjectName(QStringLiteral("welcomeWindow"));
    setWindowTitle(tr("Tolvan"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // A fixed size is what tells the window manager it cannot be resized.
    setFixedSize(m_view->size());
}

WelcomeWindow::~WelcomeWindow() = default;

void WelcomeWindow::bringForward()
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
