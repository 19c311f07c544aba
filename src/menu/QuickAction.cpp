#include "menu/QuickAction.h"

#include "menu/MenuLook.h"
#include "ui/Symbols.h"

#include <QFontMetrics>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvan {

namespace {

constexpr double radius = 9;
constexpr int textPadding = 4;

} // namespace

QuickAction::QuickAction(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(minimumTileHeight);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void QuickAction::set(const QString& symbol, const QString& title, const QString& help)
{
    m_symbol = symbol;
    m_title = title;
    setToolTip(help);
    update();
}

QSize QuickAction::sizeHint() const
{
    return {60, minimumTileHeight + 4};
}

QSize QuickAction::minimumSizeHint() const
{
    return {30, minimumTileHeight};
}

int QuickAction::titleSize() const
{
    const int room = width() - 2 * textPadding;
    const QString text = MenuLook::oneLine(m_title);
    // Down to 0.8 of its size before it is shortened.
    for (int size : {11, 10, 9})
        if (QFontMetrics(MenuLook::font(size)).horizontalAdvance(text) <= room)
            return size;
    return 9;
}

QString QuickAction::titleShown() const
{
    return QFontMetrics(MenuLook::font(titleSize()))
        .elidedText(MenuLook::oneLine(m_title), Qt::ElideRight, width() - 2 * textPadding);
}

bool QuickAction::hits(const QPointF& point) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path.contains(point);
}

void QuickAction::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
}

bool QuickAction::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: setHover(hits(static_cast<QHoverEvent*>(event)->position())); break;
    case QEvent::HoverLeave: setHover(false); break;
    default: break;
    }
    return QWidget::event(event);
}

void QuickAction::hideEvent(QHideEvent* event)
{
    setHover(false);
    m_pressed = false;
    QWidget::hideEvent(event);
}

void QuickAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    MenuLook::fillRounded(p, QRectF(rect()), radius, MenuLook::primary(pal, m_hover ? hoverOpacity : restOpacity));
    const QFont font = MenuLook::font(titleSize());
    const int textHeight = QFontMetrics(font).height();
    const int block = 16 + 3 + textHeight;
    const double top = (height() - block) / 2.0;
    const QImage symbol = Symbols::glyph(m_symbol, 16, MenuLook::primary(pal, 0.85), devicePixelRatioF());
    p.drawImage(QPointF((width() - 16) / 2.0, top), symbol);
    p.setFont(font);
    p.setPen(MenuLook::primary(pal));
    p.drawText(QRectF(textPadding, top + 16 + 3, width() - 2 * textPadding, textHeight),
               Qt::AlignHCenter | Qt::AlignVCenter, titleShown());
}

void QuickAction::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && hits(event->position());
}

void QuickAction::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && hits(event->position());
    m_pressed = false;
    if (click && action)
        action();
}

} // namespace tolvan
