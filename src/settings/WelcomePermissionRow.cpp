/*
 * Builds one permission row: an empty 17 × 17 slot for the mark, a column with the bold title and
 * the muted, wrapped detail, and a button only while not granted. The slot paints nothing itself.
 * The row's paintEvent draws the green check or the grey ring at the geometry the layout gave the
 * slot.
 */
#include "settings/WelcomePermissionRow.h"

#include "settings/SettingsGlyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvan::welcome {

namespace {

const QColor green(52, 168, 83);

} // namespace

PermissionRow::PermissionRow(const QString& title, const QString& detail, bool granted, const QString& allowTitle,
                             std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_granted(granted), m_markSlot(new QWidget), m_title(new QLabel(title)),
      m_detail(new QLabel(detail))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    m_markSlot->setFixedSize(17, 17);
    row->addWidget(m_markSlot, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QFont heading = m_title->font();
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    m_title->setWordWrap(true);
    QFont small = m_detail->font();
    small.setPixelSize(12);
    m_detail->setFont(small);
    m_detail->setWordWrap(true);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    if (!granted) {
        m_button = new QPushButton(allowTitle);
        if (action)
            connect(m_button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        row->addWidget(m_button, 0, Qt::AlignVCenter);
    }
}

void PermissionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The slot is a direct child placed by this row's layout, so its geometry is already in the
    // row's coordinates.
    const QRectF mark(m_markSlot->geometry());
    if (m_granted)
        SettingsGlyphs::checkCircle(p, mark, green);
    else
        SettingsGlyphs::ring(p, mark.adjusted(0.5, 0.5, -0.5, -0.5), palette().color(QPalette::PlaceholderText));
}

} // namespace tolvan::welcome
