/*
 * Paints a checkable topic capsule whose fill and outline follow the checked and pressed states.
 * The title shrinks in 5 % steps from 12 px to 85 % when the chip is narrow, and whatever still
 * does not fit is elided on the right.
 */
#include "review/TopicChip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvan {

namespace {

constexpr int insetX = 8;
constexpr int insetY = 5;

} // namespace

TopicChip::TopicChip(DeveloperFeedback::Topic topic, QWidget* parent)
    : QAbstractButton(parent),
      m_topic(topic)
{
    setObjectName(QStringLiteral("topic"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QFont font = this->font();
    font.setPixelSize(fontPixels);
    setFont(font);
    setText(DeveloperFeedback::title(topic));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TopicChip::sizeHint() const
{
    // The preferred size is the title at full size plus the insets on each side.
    return {fontMetrics().horizontalAdvance(text()) + 2 * insetX, fontMetrics().height() + 2 * insetY};
}

QSize TopicChip::minimumSizeHint() const
{
    // A width of zero lets layouts squeeze the chip below its title width; fittedFont() and
    // eliding then handle the text.
    return {0, sizeHint().height()};
}

QFont TopicChip::fittedFont(int width) const
{
    QFont fitted = font();
    const int room = width - 2 * insetX;
    // The tolerance keeps the 0.85 step despite rounding in the repeated subtraction; the steps
    // give 12, 11, 11 and 10 px.
    for (double scale = 1.0; scale >= smallest - 1e-9; scale -= 0.05) {
        fitted.setPixelSize(std::max(1, int(std::lround(fontPixels * scale))));
        if (QFontMetrics(fitted).horizontalAdvance(text()) <= room)
            return fitted;
    }
    // When nothing fits, the smallest size (10 px) is used and paintEvent() elides the rest.
    fitted.setPixelSize(int(std::lround(fontPixels * smallest)));
    return fitted;
}

void TopicChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = isChecked() ? accent : primary;
    // Fill alpha: 0.18 when checked, 0.12 while pressed, 0.05 otherwise.
    fill.setAlphaF(isChecked() ? 0.18 : (isDown() ? 0.12 : 0.05));
    QColor outline = isChecked() ? accent : primary;
    if (!isChecked())
        outline.setAlphaF(0.10);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A corner radius of half the height makes the ends fully round.
    const double radius = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(capsule);
    // The focus ring is drawn over the outline, so keyboard focus is visible in either state.
    if (hasFocus()) {
        QColor ring = accent;
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(capsule);
    }

    const QFont fitted = fittedFont(width());
    painter.setFont(fitted);
    painter.setPen(isChecked() ? accent : primary);
    const QRect room = rect().adjusted(insetX, insetY, -insetX, -insetY);
    const QString shown = QFontMetrics(fitted).elidedText(text(), Qt::ElideRight, room.width());
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace tolvan
