#pragma once

#include "settings/SettingsRow.h"

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tolvan {

// One permission as a settings row: "On" when it works, an allow button when
// it is missing, "Needs restart" with a restart button when it takes effect
// only after a restart. The caller decides the state and sets it again when
// the permission changes; the row switches its control at once.
class PermissionStatusRow : public SettingsRow {
    Q_OBJECT

public:
    enum class State { on, off, needsRestart };

    // `title`, `detail` and `allowTitle` come translated.
    PermissionStatusRow(const QString& title, const QString& detail, State state, const QString& allowTitle,
                        std::function<void()> onAllow, std::function<void()> onRestart, QWidget* parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);
    void setAllowTitle(const QString& title);

    QPushButton* allowButton() const { return m_allow; }
    QPushButton* restartButton() const { return m_restart; }
    // The control shown for the current state.
    QWidget* currentControl() const;

private:
    State m_state;
    QStackedWidget* m_stack;
    QWidget* m_on;
    QPushButton* m_allow;
    QWidget* m_needsRestart;
    QPushButton* m_restart;
};

} // namespace tolvan
