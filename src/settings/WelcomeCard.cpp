#include "settings/WelcomeCard.h"

#include "settings/DividedRows.h"
#include "settings/SettingsBlocks.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvan::welcome {

Card::Card(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent), m_rows(new DividedRows)
{
    auto* layout = new QVBoxLayout(this);
    // The rows bring their own height; only the sides are padded.
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(0);
    layout->addWidget(m_rows);
    m_rows->setRows(rows);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SettingsBlocks::paintCard(p, *this, 12, QPalette::Base, 0.08f);
}

} // namespace tolvan::welcome
