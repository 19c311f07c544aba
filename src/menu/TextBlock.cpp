/*
 * Draws word-wrapped lines, each in its own font and colour, stacked with fixed spacing inside
 * padding, with an optional spinner to their left. textRect measures a line the same way for
 * heightForWidth and for paintEvent, so the reserved height matches what is drawn. The spinner
 * timer runs only while the block is both shown and spinning. set, showEvent and hideEvent start
 * and stop it, and timerEvent advances the lit spoke. A left press and release inside the block
 * calls action.
 */
#include "menu/TextBlock.h"

#include "menu/MenuLook.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cmath>

namespace tolvan {

namespace {

constexpr int spinnerSide = 14;
constexpr int spinnerGap = 8;
// Measuring and drawing use the same flags, so the measured and painted boxes agree.
constexpr int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

TextBlock::TextBlock(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::set(const QList<Line>& lines, QMargins padding, int lineSpacing, bool spinner)
{
    // Unchanged input returns early, sparing a relayout and repaint on every refresh.
    if (lines == m_lines && padding == m_padding && lineSpacing == m_spacing && spinner == m_spinner)
        return;
    m_lines = lines;
    m_padding = padding;
    m_spacing = lineSpacing;
    m_spinner = spinner;
    if (!m_spinner && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    } else if (m_spinner && !m_timer && isVisible()) {
        m_timer = startTimer(80);
    }
    updateGeometry();
    update();
}

int TextBlock::textLeft() const
{
    // While the spinner shows, text moves right by 14 + 8 = 22 px.
    return m_padding.left() + (m_spinner ? spinnerSide + spinnerGap : 0);
}

QRect TextBlock::textRect(const Line& line, int top, int width) const
{
    const int left = textLeft();
    const int w = std::max(1, width - left - m_padding.right());
    // The width is at least 1 px so narrow sizes still measure. The 100000 height leaves wrapping
    // unbounded below.
    return QFontMetrics(line.font).boundingRect(QRect(left, top, w, 100000), flags, line.text);
}

int TextBlock::heightForWidth(int width) const
{
    int h = m_padding.top();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            h += m_spacing;
        h += textRect(m_lines[i], 0, width).height();
    }
    h += m_padding.bottom();
    // A spinning block is at least 14 px plus its vertical padding tall, so the spinner fits
    // beside a single short line.
    return m_spinner ? std::max(h, spinnerSide + m_padding.top() + m_padding.bottom()) : h;
}

QSize TextBlock::sizeHint() const
{
    // The hint reports width 328 and the height the lines wrap to at that width.
    return {328, heightForWidth(328)};
}

void TextBlock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    int top = m_padding.top();
    if (m_spinner) {
        // Twelve spokes, the lit one turning, beside the middle of the text.
        int textHeight = 0;
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            textHeight += (i > 0 ? m_spacing : 0) + textRect(m_lines[i], 0, width()).height();
        // The spinner is centred on the middle of the text's total height, not the widget's
        // height.
        const QPointF c(m_padding.left() + spinnerSide / 2.0, m_padding.top() + textHeight / 2.0);
        for (int i = 0; i < 12; ++i) {
            const double a = (i * 30.0) * M_PI / 180.0;
            // age counts steps upward, modulo 12, from spoke m_phase. Age 0 gets alpha 0.15 + 0.6
            // = 0.75, and age 11 gets 0.15 + 0.6 × 1/12 = 0.2.
            const int age = (i - m_phase + 12) % 12;
            p.setPen(QPen(MenuLook::primary(pal, 0.15 + 0.6 * (1 - age / 12.0)), 1.6, Qt::SolidLine, Qt::RoundCap));
            const QPointF direction(std::cos(a), std::sin(a));
            p.drawLine(c + 3.5 * direction, c + 6.5 * direction);
        }
    }
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (i > 0)
            top += m_spacing;
        const QRect box = textRect(line, top, width());
        p.setFont(line.font);
        p.setPen(line.colour.isValid() ? line.colour : MenuLook::primary(pal));
        p.drawText(box, flags, line.text);
        // Advancing by each measured height keeps the lines at the same offsets that
        // heightForWidth summed.
        top += box.height();
    }
}

void TextBlock::timerEvent(QTimerEvent* event)
{
    // Only this block's own timer advances the phase.
    if (event->timerId() != m_timer)
        return;
    // At 80 ms per step and 12 steps, the lit spoke goes round once every 960 ms.
    m_phase = (m_phase + 1) % 12;
    update();
}

void TextBlock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_spinner && !m_timer)
        m_timer = startTimer(80);
}

void TextBlock::hideEvent(QHideEvent* event)
{
    // Stops the timer and drops a half-finished press, so a release after the block is shown again
    // is not taken as a click.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    m_pressed = false;
    QWidget::hideEvent(event);
}

void TextBlock::mousePressEvent(QMouseEvent* event)
{
    // A press counts only when an action is set and the left button is pressed.
    m_pressed = action && event->button() == Qt::LeftButton;
}

void TextBlock::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the block cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && action)
        action();
}

} // namespace tolvan
