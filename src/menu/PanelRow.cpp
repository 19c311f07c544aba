#include "menu/PanelRow.h"

#include "menu/MenuLook.h"
#include "menu/RowGlyphs.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tolvan {

namespace {

constexpr int sidePadding = 10;
constexpr int spacing = 8;

} // namespace

PanelRow::PanelRow(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
}

void PanelRow::set(const QString& title, const QString& shortcut)
{
    if (title == m_title && shortcut == m_shortcut)
        return;
    m_title = title;
    m_shortcut = shortcut;
    // The row paints its texts itself: a screen reader learns them here.
    setAccessibleName(MenuLook::oneLine(title));
    setAccessibleDescription(shortcut);
    update();
}

void PanelRow::setTitleColour(std::optional<QColor> colour)
{
    m_titleColour = colour;
    update();
}

void PanelRow::setChevron(bool chevron)
{
    m_chevron = chevron;
    update();
}

QSize PanelRow::sizeHint() const
{
    return {328, rowHeight};
}

void PanelRow::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
}

void PanelRow::enterEvent(QEnterEvent*)
{
    setHover(true);
}

void PanelRow::leaveEvent(QEvent*)
{
    setHover(false);
}

void PanelRow::hideEvent(QHideEvent* event)
{
    // The pointer leaves with the window; no leave event says so.
    setHover(false);
    m_pressed = false;
    QWidget::hideEvent(event);
}

void PanelRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    if (m_hover)
        MenuLook::fillRounded(p, QRectF(rect()), 6, MenuLook::primary(pal, hoverOpacity));
    int right = width() - sidePadding;
    if (m_chevron) {
        RowGlyphs::chevronRight(p, QRectF(right - 8, 0, 8, height()), MenuLook::secondary(pal));
        right -= 8 + spacing;
    }
    if (!m_shortcut.isEmpty()) {
        const QFont font = MenuLook::font(12);
        const int w = QFontMetrics(font).horizontalAdvance(m_shortcut);
        p.setFont(font);
        p.setPen(MenuLook::secondary(pal));
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, m_shortcut);
        right -= w + spacing;
    }
    const QFont font = MenuLook::font(13);
    p.setFont(font);
    p.setPen(m_titleColour.value_or(MenuLook::primary(pal)));
    const int w = std::max(0, right - sidePadding);
    p.drawText(QRect(sidePadding, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
               QFontMetrics(font).elidedText(MenuLook::oneLine(m_title), Qt::ElideMiddle, w));
}

void PanelRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void PanelRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && action)
        action();
}

} // namespace tolvan
