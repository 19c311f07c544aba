#include "settings/WelcomeCard.h"

#include "settings/DividedRows.h"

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
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, 12, 12);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.08f);
    p.fillPath(shape, palette().color(QPalette::Base));
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

} // namespace tolvan::welcome
