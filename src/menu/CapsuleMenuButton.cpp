#include "menu/CapsuleMenuButton.h"

#include "menu/MenuLook.h"
#include "menu/MenuPlacement.h"
#include "ui/Symbols.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace tolvan {

namespace {

constexpr int symbolSize = 13;
constexpr int symbolGap = 5;

} // namespace

CapsuleMenuButton::CapsuleMenuButton(int sidePadding, QWidget* parent)
    : QWidget(parent)
    , m_sidePadding(sidePadding)
    , m_menu(new QMenu(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
}

void CapsuleMenuButton::setLabel(const QString& symbol, const QString& text)
{
    if (symbol == m_symbol && text == m_text)
        return;
    m_symbol = symbol;
    m_text = text;
    updateGeometry();
    update();
}

QSize CapsuleMenuButton::sizeHint() const
{
    const int textWidth = QFontMetrics(MenuLook::font(12, QFont::Medium)).horizontalAdvance(m_text);
    const int symbol = m_symbol.isEmpty() ? 0 : symbolSize + symbolGap;
    return {2 * m_sidePadding + symbol + textWidth, buttonHeight};
}

void CapsuleMenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const double r = height() / 2.0;
    MenuLook::fillRounded(p, QRectF(rect()), r, MenuLook::primary(pal, fillOpacity));
    int x = m_sidePadding;
    if (!m_symbol.isEmpty()) {
        p.drawImage(QPointF(x, (height() - symbolSize) / 2.0),
                    Symbols::glyph(m_symbol, symbolSize, MenuLook::primary(pal), devicePixelRatioF()));
        x += symbolSize + symbolGap;
    }
    p.setFont(MenuLook::font(12, QFont::Medium));
    p.setPen(MenuLook::primary(pal));
    p.drawText(QRect(x, 0, width() - x - m_sidePadding + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

void CapsuleMenuButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    MenuPlacement::popupUnder(*m_menu, *this, 2);
}

} // namespace tolvan
