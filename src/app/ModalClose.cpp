#include "app/ModalClose.h"

#include "core/Log.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace tolvan::ModalClose {

bool closeAll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("trigger over a modal alert → closing it"));
    // A modal dialog opened from inside another one stacks on it; each one
    // left open would still keep the keys' windows from the user. The bound
    // guards against a window that refuses to go.
    for (int round = 0; modal && round < 16; ++round) {
        QPointer<QWidget> guard(modal);
        // close() would count as the message box's escape button (or be
        // ignored when it has none) and hand its owner an answer nobody gave.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(abortedCode);
        else
            modal->hide();
        QWidget* next = QApplication::activeModalWidget();
        if (guard && next == guard)
            break;
        modal = next;
    }
    return true;
}

} // namespace tolvan::ModalClose
