#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tolvan {

class Preferences;

// The program's presence in the taskbar: for the placements "dock" and
// "both" a small normal window titled "Tolvan", kept minimized so taskbars
// list it. Restoring it (a click on its taskbar entry) is a reopen; the
// window goes back to the taskbar at once. It follows the "iconPlace"
// setting and logs "icon: <place>" when the presence changes.
class TaskbarPresence : public QObject {
    Q_OBJECT

public:
    explicit TaskbarPresence(Preferences& preferences, QObject* parent = nullptr);
    ~TaskbarPresence() override;

    // Shows or removes the taskbar window as the setting asks; nothing, not
    // even a log line, when it already matches.
    void apply();

    bool present() const { return m_window != nullptr; }
    QWidget* window() const { return m_window; }

    // The taskbar entry was clicked.
    std::function<void()> onReopen;

private:
    void restored();

    Preferences& m_preferences;
    QPointer<QWidget> m_window;
};

} // namespace tolvan
