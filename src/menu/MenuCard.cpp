#include "menu/MenuCard.h"

#include "menu/MenuLook.h"
#include "ui/TextFit.h"

#include <QFontMetrics>
#include <QPainter>

namespace tolvan {

namespace {

// Inset of the surface from the row's edges, and of the text inside it.
constexpr int insetX = 4;
constexpr int insetY = 2;
constexpr int padding = 10;
// The detail is never cut: it wraps to as many lines as it needs.
constexpr int detailLines = 8;

} // namespace

MenuCard::MenuCard(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MenuCard::set(const QString& title, const QString& detail)
{
    if (title == m_title && detail == m_detail)
        return;
    m_title = title;
    m_detail = detail;
    updateGeometry();
    update();
}

int MenuCard::heightForWidth(int width) const
{
    const int textWidth = width - 2 * insetX - 2 * padding;
    const int title = QFontMetrics(MenuLook::font(12, QFont::DemiBold)).height();
    const qsizetype lines =
        m_detail.isEmpty() ? 0 : TextFit::lines(m_detail, MenuLook::font(11), textWidth, detailLines).size();
    return 2 * insetY + 2 * padding + title + (lines ? 3 + int(lines) * QFontMetrics(MenuLook::font(11)).height() : 0);
}

QSize MenuCard::sizeHint() const
{
    return {328, heightForWidth(328)};
}

void MenuCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF surface = QRectF(rect()).adjusted(insetX, insetY, -insetX, -insetY);
    MenuLook::fillRounded(p, surface, 10, MenuLook::primary(pal, 0.035));
    const int x = insetX + padding;
    const int w = width() - 2 * x;
    const QFont titleFont = MenuLook::font(12, QFont::DemiBold);
    const int titleHeight = QFontMetrics(titleFont).height();
    int y = insetY + padding;
    p.setFont(titleFont);
    p.setPen(MenuLook::primary(pal));
    p.drawText(QRect(x, y, w, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
               QFontMetrics(titleFont).elidedText(MenuLook::oneLine(m_title), Qt::ElideMiddle, w));
    y += titleHeight + 3;
    const QFont detailFont = MenuLook::font(11);
    const int lineHeight = QFontMetrics(detailFont).height();
    p.setFont(detailFont);
    p.setPen(MenuLook::secondary(pal));
    if (!m_detail.isEmpty())
        for (const QString& line : TextFit::lines(m_detail, detailFont, w, detailLines)) {
            p.drawText(QRect(x, y, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, line);
            y += lineHeight;
        }
}

} // namespace tolvan
