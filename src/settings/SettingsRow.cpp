#include "settings/SettingsRow.h"

#include "ui/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvan {

SettingsRow::SettingsRow(const QString& title, const QString& detail, QWidget* control, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_control(control)
{
    setMinimumHeight(44);
    // Titles and details name projects, reviewers and invites as written.
    PlainText::set(*m_title);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    const int extra = detail.isEmpty() ? 0 : 6;
    row->setContentsMargins(0, extra, 0, extra);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_title);
    if (!detail.isEmpty()) {
        m_detail = new QLabel(detail);
        PlainText::set(*m_detail);
        m_detail->setWordWrap(true);
        QFont small = m_detail->font();
        small.setPixelSize(12);
        m_detail->setFont(small);
        m_detail->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(m_detail);
    }
    row->addLayout(text, 1);
    row->addSpacing(12);
    if (control)
        row->addWidget(control, 0, Qt::AlignVCenter);
}

} // namespace tolvan
