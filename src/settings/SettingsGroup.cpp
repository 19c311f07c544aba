#include "settings/SettingsGroup.h"

#include "settings/DividedRows.h"
#include "settings/SettingsBlocks.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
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

// The card behind the rows: the control background in a rounded shape with
// a faint outline inside it.
class Card final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        SettingsBlocks::paintCard(p, *this, 12, QPalette::Base, 0.08f);
    }
};

} // namespace

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_card(new Card), m_rowsView(new DividedRows), m_footer(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_title->setFont(sized(font(), 12, QFont::DemiBold));
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_title->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(m_title);
    m_card->setObjectName(QStringLiteral("settingsCard"));
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(14, 0, 14, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(m_rowsView);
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
    m_rowsView->setRows(rows);
}

QList<QWidget*> SettingsGroup::rows() const
{
    return m_rowsView->rows();
}

void SettingsGroup::setFooter(const QString& text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

} // namespace tolvan
