#pragma once

#include "session/Agent.h"

#include <QAbstractButton>

namespace tolvan {

// One choosable agent: its name and a line about it in a card, a check mark
// in the corner when it is the chosen one. A click anywhere on the card
// calls `action`; the card keeps no choice of its own, the caller says
// which one is chosen. Assistive tools see the chosen card as selected.
class AgentCard : public QAbstractButton {
    Q_OBJECT

public:
    AgentCard(Agent agent, bool selected, std::function<void()> action, QWidget* parent = nullptr);

    Agent agent() const { return m_agent; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The title as drawn at a card width: at most two lines.
    QStringList titleLines(int width) const;
    // The line under it, wrapped in full.
    QStringList subtitleLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QFont titleFont(int width) const;
    QFont subtitleFont() const;

    Agent m_agent;
    bool m_selected;
};

} // namespace tolvan
