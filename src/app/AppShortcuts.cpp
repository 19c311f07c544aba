#include "app/AppShortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tolvan {

AppShortcuts::AppShortcuts(std::function<void()> showSettings, QObject* parent)
    : QObject(parent), m_showSettings(std::move(showSettings))
{
    QCoreApplication::instance()->installEventFilter(this);
}

AppShortcuts::~AppShortcuts()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool AppShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    // A key press reaches the filter once per receiver on its way (window,
    // then widget); it is taken at the first, so it acts once.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Comma && modifiers == Qt::ControlModifier && !key->isAutoRepeat()) {
            if (m_showSettings)
                m_showSettings();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvan
