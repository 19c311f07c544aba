#include "menu/RowLabel.h"

#include "menu/MenuLook.h"
#include "menu/RowGlyphs.h"
#include "ui/Symbols.h"
#include "ui/TextFit.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tolvan {

namespace {

constexpr int sidePadding = 10;
constexpr int symbolWidth = 20;
constexpr int spacing = 10;
constexpr int chevronWidth = 8;
constexpr int verticalPadding = 6;

} // namespace

RowLabel::RowLabel(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RowLabel::set(const QString& symbol, const QString& title, const QString& detail, bool chevron, int detailLines)
{
    if (symbol == m_symbol && title == m_title && detail == m_detail && chevron == m_chevron
        && detailLines == m_detailLines)
        return;
    m_symbol = symbol;
    m_title = title;
    m_detail = detail;
    m_chevron = chevron;
    m_detailLines = std::max(1, detailLines);
    // The row paints its texts itself: a screen reader learns them here.
    setAccessibleName(title);
    setAccessibleDescription(detail);
    updateGeometry();
    update();
}

int RowLabel::textWidth(int width) const
{
    return width - 2 * sidePadding - symbolWidth - spacing - (m_chevron ? chevronWidth + spacing : 0);
}

QStringList RowLabel::detailAt(int width) const
{
    if (m_detail.isEmpty())
        return {};
    return TextFit::lines(m_detail, MenuLook::font(11), textWidth(width), m_detailLines);
}

QString RowLabel::titleShown() const
{
    return QFontMetrics(MenuLook::font(13, QFont::Medium))
        .elidedText(MenuLook::oneLine(m_title), Qt::ElideMiddle, textWidth(width()));
}

QStringList RowLabel::detailShown() const
{
    return detailAt(width());
}

int RowLabel::heightForWidth(int width) const
{
    const int title = QFontMetrics(MenuLook::font(13, QFont::Medium)).height();
    const qsizetype lines = detailAt(width).size();
    const int detail = lines > 0 ? 1 + int(lines) * QFontMetrics(MenuLook::font(11)).height() : 0;
    return std::max(minimumRowHeight, 2 * verticalPadding + title + detail);
}

QSize RowLabel::sizeHint() const
{
    const int width = 328;
    return {width, heightForWidth(width)};
}

QSize RowLabel::minimumSizeHint() const
{
    return {2 * sidePadding + symbolWidth + spacing, minimumRowHeight};
}

void RowLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A row that cannot be used now (a move during a capture) fades.
    p.setOpacity(isEnabled() ? 1 : 0.45);
    const QPalette& pal = palette();
    const QFont titleFont = MenuLook::font(13, QFont::Medium);
    const QFont detailFont = MenuLook::font(11);
    const QStringList detail = detailShown();
    const int titleHeight = QFontMetrics(titleFont).height();
    const int lineHeight = QFontMetrics(detailFont).height();
    const int block = titleHeight + (detail.isEmpty() ? 0 : 1 + int(detail.size()) * lineHeight);
    int y = (height() - block) / 2;

    const QImage symbol = Symbols::glyph(m_symbol, 14, MenuLook::secondary(pal), devicePixelRatioF());
    p.drawImage(QPointF(sidePadding + (symbolWidth - 14) / 2.0, (height() - 14) / 2.0), symbol);

    const int x = sidePadding + symbolWidth + spacing;
    const int w = textWidth(width());
    p.setFont(titleFont);
    p.setPen(MenuLook::primary(pal));
    p.drawText(QRect(x, y, w, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
               titleShown());
    y += titleHeight + 1;
    p.setFont(detailFont);
    p.setPen(MenuLook::secondary(pal));
    for (const QString& line : detail) {
        p.drawText(QRect(x, y, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight, line);
        y += lineHeight;
    }
    if (m_chevron)
        RowGlyphs::chevronRight(p, QRectF(width() - sidePadding - chevronWidth, 0, chevronWidth, height()),
                                MenuLook::secondary(pal));
}

void RowLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void RowLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && action)
        action();
}

} // namespace tolvan
