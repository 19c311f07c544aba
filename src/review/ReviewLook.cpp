#include "review/ReviewLook.h"

#include "ui/Symbols.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>

namespace tolvan {
namespace ReviewLook {

QFont sized(int pixels, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QColor textAt(const QWidget* widget, double alpha)
{
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

QColor secondary(const QWidget* widget)
{
    return textAt(widget, 0.6);
}

QColor tertiary(const QWidget* widget)
{
    return textAt(widget, 0.42);
}

QColor orange()
{
    return QColor(0xE0, 0x7A, 0x00);
}

QColor red()
{
    return QColor(0xD7, 0x30, 0x2A);
}

QColor green()
{
    return QColor(0x2E, 0x9E, 0x4F);
}

QColor blue()
{
    return QColor(0x1E, 0x78, 0xE6);
}

QColor gray()
{
    return QColor(0x8E, 0x8E, 0x93);
}

void paint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel* label(const QString& text, int pixels, QFont::Weight weight)
{
    auto* made = new QLabel(text);
    made->setFont(sized(pixels, weight));
    made->setTextFormat(Qt::PlainText);
    return made;
}

QString sentAt(const QDateTime& at)
{
    const QLocale locale;
    const QDateTime local = at.toLocalTime();
    QString date = locale.toString(local.date(), QStringLiteral("d MMM yyyy"));
    if (locale.language() == QLocale::English && locale.territory() == QLocale::UnitedStates)
        date = locale.toString(local.date(), QStringLiteral("MMM d, yyyy"));
    // The short time without seconds, whatever the locale's short form holds.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return date + QStringLiteral(", ") + locale.toString(local.time(), time);
}

QString reviewerColumn(EditState state)
{
    switch (state) {
    case EditState::sent: return QCoreApplication::translate("tolvan::MyEditsView", "Sent");
    case EditState::done: return QCoreApplication::translate("tolvan::MyEditsView", "Done — check it");
    default: break;
    }
    return title(state);
}

QString reviewerEmpty(EditState state)
{
    switch (state) {
    case EditState::sent: return QCoreApplication::translate("tolvan::MyEditsView", "What you send waits here until it is accepted");
    case EditState::accepted: return QCoreApplication::translate("tolvan::MyEditsView", "Accepted, waiting for the agent");
    case EditState::working: return QCoreApplication::translate("tolvan::MyEditsView", "The agent is on it");
    case EditState::done: return QCoreApplication::translate("tolvan::MyEditsView", "Nothing to check yet");
    default: break;
    }
    return QCoreApplication::translate("tolvan::MyEditsView", "Edits you accepted");
}

QColor stateColour(EditState state, const QWidget* widget)
{
    switch (state) {
    case EditState::sent:
    case EditState::received: return secondary(widget);
    case EditState::accepted:
    case EditState::working: return blue();
    case EditState::declined: return gray();
    case EditState::done: return orange();
    case EditState::returned: return red();
    case EditState::confirmed: return green();
    }
    return secondary(widget);
}

namespace {

class Pill : public QLabel {
public:
    Pill(const QString& text, QColor colour)
        : QLabel(text),
          m_colour(std::move(colour))
    {
        setFont(sized(11, QFont::DemiBold));
        setTextFormat(Qt::PlainText);
        setContentsMargins(8, 3, 8, 3);
        paint(this, m_colour);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = m_colour;
            fill.setAlphaF(0.15 * m_colour.alphaF());
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_colour;
};

} // namespace

QWidget* pill(EditState state, const QWidget* palette)
{
    auto* made = new Pill(reviewerColumn(state), stateColour(state, palette));
    made->setObjectName(QStringLiteral("statePill"));
    return made;
}

namespace {

// A link: the symbol and the text in the link colour, flush with the text
// around it, the pointing hand over it.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const QString& text, const QImage& glyph, const QColor& colour)
        : m_glyph(glyph),
          m_colour(colour)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(iconSide + gap + metrics.horizontalAdvance(text()) + 2, std::max(iconSide, metrics.height()) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int top = (height() - iconSide) / 2;
        painter.drawImage(QRectF(0, top, iconSide, iconSide), m_glyph);
        QColor colour = m_colour;
        if (isDown())
            colour = colour.darker(130);
        painter.setPen(colour);
        painter.setFont(font());
        QFont shown = font();
        shown.setUnderline(underMouse() || hasFocus());
        painter.setFont(shown);
        painter.drawText(rect().adjusted(iconSide + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    static constexpr int iconSide = 12;
    static constexpr int gap = 4;
    QImage m_glyph;
    QColor m_colour;
};

} // namespace

QAbstractButton* link(const QString& text, const QString& symbol, QWidget* palette)
{
    // The palette's link colour, lighter on a dark window where it would
    // not read.
    QColor colour = palette->palette().color(QPalette::Link);
    if (palette->palette().color(QPalette::Window).lightness() < 128 && colour.lightness() < 140)
        colour = QColor(0x5A, 0xA9, 0xFF);
    auto* button = new LinkButton(text, Symbols::glyph(symbol, 12, colour, palette->devicePixelRatioF()), colour);
    button->setFont(sized(11));
    return button;
}

} // namespace ReviewLook

ClampedText::ClampedText(const QString& text, const QFont& font, const QColor& colour, int maxLines, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_colour(colour),
      m_maxLines(std::max(1, maxLines))
{
    setFont(font);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList ClampedText::linesFor(int width) const
{
    width = std::max(width, 1);
    if (width == m_cachedWidth)
        return m_cachedLines;
    const QFontMetrics metrics(font());
    // More than the lines shown can hold is never laid out.
    const qsizetype enough = qsizetype(m_maxLines) * std::max(8, width / std::max(1, metrics.averageCharWidth()) + 8);
    QString text = m_text.left(enough * 2);
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', u' ');
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength());
        if (lines.size() + 1 == m_maxLines) {
            const qsizetype end = line.textStart() + line.textLength();
            const bool more = end < text.size() || text.size() < m_text.size();
            if (!more) {
                lines.append(piece.trimmed());
                break;
            }
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            QString cut = metrics.elidedText(rest, Qt::ElideRight, width);
            if (!cut.endsWith(QChar(0x2026))) {
                // The rest of this line fits, the lines after it do not.
                cut = rest.left(line.textLength()).trimmed();
                while (!cut.isEmpty() && metrics.horizontalAdvance(cut + QChar(0x2026)) > width)
                    cut.chop(1);
                cut += QChar(0x2026);
            }
            lines.append(cut);
            break;
        }
        QString shown = piece;
        shown.remove(QChar::LineSeparator);
        lines.append(shown.trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    m_cachedWidth = width;
    m_cachedLines = lines;
    return lines;
}

QStringList ClampedText::shownLines() const
{
    return linesFor(width());
}

int ClampedText::heightForWidth(int width) const
{
    return int(linesFor(width).size()) * QFontMetrics(font()).lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int wide = std::min(metrics.horizontalAdvance(m_text.left(200)), 320);
    return QSize(std::max(wide, 40), heightForWidth(std::max(wide, 40)));
}

QSize ClampedText::minimumSizeHint() const
{
    return QSize(40, QFontMetrics(font()).lineSpacing());
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int y = metrics.ascent();
    for (const QString& line : linesFor(width())) {
        painter.drawText(QPoint(0, y), line);
        y += metrics.lineSpacing();
    }
}

} // namespace tolvan
