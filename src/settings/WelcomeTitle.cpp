#include "settings/WelcomeTitle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvan::welcome {

Title::Title(const QString& text, const QString& detail, QWidget* parent) : QWidget(parent), m_heading(new QLabel(text))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont big = m_heading->font();
    big.setPixelSize(20);
    big.setWeight(QFont::DemiBold);
    m_heading->setFont(big);
    m_heading->setWordWrap(true);
    column->addWidget(m_heading);
    if (!detail.isEmpty()) {
        m_detail = new QLabel(detail);
        m_detail->setWordWrap(true);
        m_detail->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(m_detail);
    }
}

} // namespace tolvan::welcome
