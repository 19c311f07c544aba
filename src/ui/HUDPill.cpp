#include "ui/HUDPill.h"

#include "ui/Glass.h"

#include <QPainter>

namespace tolvan {

HUDPill::HUDPill(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void HUDPill::show(const QRect& frame, qreal radius, Content content)
{
    m_radius = radius;
    m_content = std::move(content);
    if (geometry() != frame)
        setGeometry(frame);
    QWidget::show();
    update();
}

void HUDPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    Glass::paint(painter, bounds, m_radius, Glass::pill());
    if (m_content)
        m_content(painter, bounds);
}

} // namespace tolvan
