#include "settings/SettingsGroup.h"

#include "settings/DividedRows.h"
#include "settings/WelcomeCard.h"
#include "ui/PlainText.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvan {

namespace {

QFont sized(QFont font, double points, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(int(points));
    font.setWeight(weight);
    return font;
}

} // namespace

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_card(new welcome::Card({})), m_footer(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A group may be titled with an invite's label, as written.
    PlainText::set(*m_title);
    PlainText::set(*m_footer);
    m_title->setFont(sized(font(), 12, QFont::DemiBold));
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(m_title);
    m_card->setObjectName(QStringLiteral("settingsCard"));
    layout->addWidget(m_card);
    m_footer->setWordWrap(true);
    m_footer->setContentsMargins(4, 0, 0, 0);
    m_footer->setFont(sized(font(), 12));
    m_footer->hide();
    layout->addWidget(m_footer);
}

QString SettingsGroup::title() const
{
    return m_title->text();
}

void SettingsGroup::setRows(const QList<QWidget*>& rows)
{
    rowsView()->setRows(rows);
}

QList<QWidget*> SettingsGroup::rows() const
{
    return rowsView()->rows();
}

DividedRows* SettingsGroup::rowsView() const
{
    return m_card->rowsView();
}

void SettingsGroup::setFooter(const QString& text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

} // namespace tolvan
