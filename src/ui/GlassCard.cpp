#include "ui/GlassCard.h"

#include "ui/Glass.h"

#include <QPainter>

namespace tolvan {

GlassCard::GlassCard(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_radius(cornerRadius)
    , m_body(new QWidget(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Glass::paint(p, QRectF(rect()), m_radius, Glass::card());
}

void GlassCard::resizeEvent(QResizeEvent*)
{
    m_body->setGeometry(rect());
}

} // namespace tolvan
