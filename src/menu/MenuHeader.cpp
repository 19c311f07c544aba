#include "menu/MenuHeader.h"

#include "menu/CapsuleMenuButton.h"
#include "menu/MenuLook.h"
#include "ui/Symbols.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>

namespace tolvan {

namespace {

constexpr int iconSide = 22;
constexpr int spacing = 8;
constexpr int minimumGap = 4;

} // namespace

MenuHeader::MenuHeader(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_name(new QLabel(QStringLiteral("Tolvan"), this))
    , m_mode(new CapsuleMenuButton(8, this))
    , m_agent(new CapsuleMenuButton(10, this))
    , m_modes(new QActionGroup(this))
    , m_agents(new QActionGroup(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 8);
    row->setSpacing(spacing);
    m_icon->setFixedSize(iconSide, iconSide);
    m_name->setFont(MenuLook::font(13, QFont::DemiBold));
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_icon);
    row->addWidget(m_name);
    row->addStretch(1);
    row->addWidget(m_mode);
    row->addWidget(m_agent);

    m_modes->setExclusive(true);
    for (AppMode mode : allAppModes) {
        QAction* action = m_mode->menu()->addAction(title(mode));
        action->setCheckable(true);
        action->setData(toString(mode));
        m_modes->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode] {
            if (onMode)
                onMode(mode);
        });
    }
    m_agents->setExclusive(true);
    for (Agent agent : allAgents) {
        QAction* action = m_agent->menu()->addAction(title(agent));
        action->setCheckable(true);
        action->setData(toString(agent));
        m_agents->addAction(action);
        connect(action, &QAction::triggered, this, [this, agent] {
            if (onAgent)
                onAgent(agent);
        });
    }
    set(AppMode::build, Agent::claudeCode, true);
}

void MenuHeader::set(AppMode mode, Agent agent, bool agentMenu)
{
    // The program's icon; where it has none, its mark drawn in the text's
    // colour, so it shows in both themes.
    const QIcon appIcon = QApplication::windowIcon();
    m_icon->setPixmap(appIcon.isNull() ? QPixmap::fromImage(Symbols::glyph(Symbols::named("viewfinder"), iconSide,
                                                                           MenuLook::primary(palette()),
                                                                           devicePixelRatioF()))
                                       : appIcon.pixmap(QSize(iconSide, iconSide), devicePixelRatioF()));
    m_mode->setLabel(mode == AppMode::review ? Symbols::named("checkmark.bubble") : Symbols::named("hammer"),
                     title(mode));
    for (QAction* action : m_modes->actions())
        action->setChecked(action->data().toString() == toString(mode));
    m_agent->setLabel({}, title(agent));
    for (QAction* action : m_agents->actions())
        action->setChecked(action->data().toString() == toString(agent));
    m_agent->setVisible(agentMenu);
    fitName();
}

bool MenuHeader::showsName() const
{
    return !m_name->isHidden();
}

void MenuHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitName();
}

void MenuHeader::fitName()
{
    // The row with the name, when it fits whole; else the row without it.
    int needed = 8 + iconSide + spacing + m_name->sizeHint().width() + spacing + minimumGap
                 + m_mode->sizeHint().width() + 8;
    if (!m_agent->isHidden())
        needed += spacing + m_agent->sizeHint().width();
    m_name->setVisible(needed <= width());
}

} // namespace tolvan
