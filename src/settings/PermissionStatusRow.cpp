#include "settings/PermissionStatusRow.h"

#include "settings/SettingsBlocks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace tolvan {

namespace {

const QColor orange(242, 140, 40);

// "On" with a check in green.
QWidget* onLabel()
{
    return SettingsBlocks::doneMark(QCoreApplication::translate("PermissionStatusRow", "On"));
}

} // namespace

PermissionStatusRow::PermissionStatusRow(const QString& title, const QString& detail, State state,
                                         const QString& allowTitle, std::function<void()> onAllow,
                                         std::function<void()> onRestart, QWidget* parent)
    : SettingsRow(title, detail, new QStackedWidget, parent), m_state(state)
{
    m_stack = static_cast<QStackedWidget*>(control());
    m_on = onLabel();
    m_allow = new QPushButton(allowTitle);
    m_needsRestart = new QWidget;
    auto* restartRow = new QHBoxLayout(m_needsRestart);
    restartRow->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(QCoreApplication::translate("PermissionStatusRow", "Needs restart"));
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, orange);
    note->setPalette(pal);
    restartRow->addWidget(note);
    m_restart = new QPushButton(QCoreApplication::translate("PermissionStatusRow", "Restart"));
    restartRow->addWidget(m_restart);
    m_stack->addWidget(m_on);
    m_stack->addWidget(m_allow);
    m_stack->addWidget(m_needsRestart);
    if (onAllow)
        connect(m_allow, &QPushButton::clicked, this, [onAllow = std::move(onAllow)] { onAllow(); });
    if (onRestart)
        connect(m_restart, &QPushButton::clicked, this, [onRestart = std::move(onRestart)] { onRestart(); });
    setState(state);
}

void PermissionStatusRow::setState(State state)
{
    m_state = state;
    m_stack->setCurrentWidget(currentControl());
    // The stack is as large as the control it shows, not its largest page.
    for (QWidget* page : {m_on, static_cast<QWidget*>(m_allow), m_needsRestart})
        page->setSizePolicy(page == currentControl() ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            page == currentControl() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Fixed at the size the shown control asks for, and following it when
    // the pane's button look gives the button more padding later on.
    m_stack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_stack->updateGeometry();
}

void PermissionStatusRow::setAllowTitle(const QString& title)
{
    m_allow->setText(title);
    setState(m_state);
}

QWidget* PermissionStatusRow::currentControl() const
{
    switch (m_state) {
    case State::on: return m_on;
    case State::off: return m_allow;
    case State::needsRestart: return m_needsRestart;
    }
    return m_on;
}

} // namespace tolvan
