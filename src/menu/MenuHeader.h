#pragma once

#include "core/AppMode.h"
#include "session/Agent.h"

#include <QWidget>

#include <functional>

class QActionGroup;
class QLabel;

namespace tolvan {

class CapsuleMenuButton;

// The first row of the menu: the program's icon and name, the mode menu
// and, in build mode, the agent menu. The name goes first when the row is
// too narrow for all of it.
class MenuHeader : public QWidget {
    Q_OBJECT

public:
    explicit MenuHeader(QWidget* parent = nullptr);

    void set(AppMode mode, Agent agent, bool agentMenu);

    bool showsName() const;
    CapsuleMenuButton* modeButton() const { return m_mode; }
    CapsuleMenuButton* agentButton() const { return m_agent; }

    // A mode or agent item was picked (also the current one; callers decide).
    std::function<void(AppMode)> onMode;
    std::function<void(Agent)> onAgent;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitName();

    QLabel* m_icon;
    QLabel* m_name;
    CapsuleMenuButton* m_mode;
    CapsuleMenuButton* m_agent;
    QActionGroup* m_modes;
    QActionGroup* m_agents;
};

} // namespace tolvan
