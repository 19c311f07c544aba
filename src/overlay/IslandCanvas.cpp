#include "overlay/IslandCanvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvan {

IslandCanvas::IslandCanvas(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void IslandCanvas::setBody(const QRectF& body)
{
    m_body = body;
    update();
}

void IslandCanvas::setContent(Content content)
{
    m_content = std::move(content);
    update();
}

void IslandCanvas::paintEvent(QPaintEvent*)
{
    if (!m_content)
        return;
    QPainter painter(this);
    m_content(painter, m_body);
}

// The background takes no clicks: they go on to the overlay beneath.
void IslandCanvas::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void IslandCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void IslandCanvas::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

void IslandCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->ignore();
}

} // namespace tolvan
