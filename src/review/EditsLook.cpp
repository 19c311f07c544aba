/*
 * Builds the shared widgets of the edits windows: labels whose ink is a share of the palette's
 * text colour, rounded tinted boxes, rows with a symbol before a label, and labels cut to a number
 * of lines. InkLabel applies its faded colour again whenever its palette or its parent changes, so
 * a theme switch keeps the share. ClampedLabel keeps its full text and works out the lines shown
 * each time its width changes, through the same static clamped() that heightForWidth() uses, so
 * the height it asks for matches the text it sets. dateTime() gives the date format the cards use.
 */
#include "review/EditsLook.h"

#include "review/ReviewLook.h"

#include "ui/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

namespace tolvan::EditsLook {

namespace {

// A label whose colour is a share of the palette's text colour, kept when
// the palette changes.
class InkLabel : public QLabel {
public:
    // The alpha is a fraction from 0 to 1 of the text colour, and it is applied during
    // construction.
    InkLabel(const QString& text, double alpha)
        : QLabel(text),
          m_alpha(alpha)
    {
        apply();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // setPalette inside apply() sends a PaletteChange of its own, and m_applying keeps that
        // event from calling apply() again. A ParentChange counts as well, because the colour is
        // read from the new parent's palette.
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
            apply();
    }

private:
    void apply()
    {
        m_applying = true;
        QPalette palette = this->palette();
        // The colour is read from the parent's palette, or the application's when there is no
        // parent, so a change made there reaches this label. setAlphaF replaces the alpha instead
        // of multiplying it.
        QColor colour = (parentWidget() ? parentWidget()->palette() : QApplication::palette()).color(QPalette::WindowText);
        colour.setAlphaF(m_alpha);
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
        m_applying = false;
    }

    double m_alpha;
    bool m_applying = false;
};

// Maps each ink to the alpha that InkLabel is given. The return after the switch covers a value
// outside the enum.
double alphaOf(Ink ink)
{
    switch (ink) {
    case Ink::primary:
        return 1;
    case Ink::secondary:
        return 0.6;
    case Ink::tertiary:
        return 0.4;
    }
    return 1;
}

} // namespace

// The size is set in pixels, not points.
QFont font(int pixels, QFont::Weight weight, bool monospacedDigits)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    // The desktop's sans fonts draw their digits at one width already.
    Q_UNUSED(monospacedDigits);
    return f;
}

QLabel* label(const QString& text, int pixels, QFont::Weight weight, Ink ink)
{
    // A primary label is a plain QLabel and follows the palette as it is. Only the fainter inks
    // need InkLabel to keep their share when the palette changes.
    QLabel* made = ink == Ink::primary ? new QLabel(text) : new InkLabel(text, alphaOf(ink));
    made->setTextFormat(Qt::PlainText);
    made->setFont(font(pixels, weight));
    return made;
}

void paint(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QWidget* withSymbol(const QString& symbol, QLabel* label, std::optional<QColor> colour)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The label is painted first. When no colour is given, the glyph then takes the label's
    // current ink.
    if (colour)
        paint(label, *colour);
    const QColor ink = colour.value_or(label->palette().color(QPalette::WindowText));
    auto* glyph = new QLabel;
    // The symbol is one pixel larger than the label's pixel size and is drawn at the label's
    // device pixel ratio. For example, a 12 px label gets a 13 px symbol.
    const int size = label->font().pixelSize() + 1;
    const double ratio = label->devicePixelRatioF();
    glyph->setPixmap(QPixmap::fromImage(Symbols::glyph(symbol, size, ink, ratio)));
    layout->addWidget(glyph, 0, Qt::AlignVCenter);
    // With a stretch of 1, the label takes the rest of the row's width and the glyph keeps its own
    // size.
    layout->addWidget(label, 1);
    return row;
}

QColor orange()
{
    return QColor(0xE0, 0x7A, 0x00);
}

QColor green()
{
    return QColor(0x2E, 0x9E, 0x4F);
}

Box::Box(double radius, double alpha, QWidget* parent)
    : QWidget(parent),
      m_radius(radius),
      m_alpha(alpha)
{
}

void Box::setColour(std::optional<QColor> colour)
{
    m_colour = colour;
    update();
}

void Box::setFill(QPalette::ColorRole role)
{
    m_fill = role;
    update();
}

void Box::setOutline(double alpha)
{
    m_outline = alpha;
    update();
}

void Box::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1 px hairline on whole pixels, so the widget's edge does not cut
    // it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = palette().color(QPalette::WindowText);
    // A palette role set by setFill wins and is used as the palette gives it, without m_alpha.
    // Otherwise the fill is the colour from setColour, or the text colour, at m_alpha. For
    // example, Box(12, 0.035) with neither set draws the text colour at 3.5 %.
    QColor fill = m_fill ? palette().color(*m_fill) : m_colour.value_or(ink);
    if (!m_fill)
        fill.setAlphaF(m_alpha);
    p.setBrush(fill);
    // An outline of 0, the default, draws no line at all.
    if (m_outline > 0) {
        QColor line = ink;
        line.setAlphaF(m_outline);
        p.setPen(QPen(line, 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(box, m_radius, m_radius);
}

ClampedLabel::ClampedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent),
      m_full(text),
      m_lines(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    // The breaks are made here, at the width the label gets.
    setWordWrap(false);
    // Only texts longer than 80 characters get a tooltip, and it holds at most their first 2000
    // characters.
    setToolTip(text.size() > 80 ? text.left(2000) : QString());
    // Read whole, on one line: the breaks shown are where it fits, not words.
    setAccessibleName(ReviewLook::spoken({text}));
    // Until a resize gives the label a width, it shows the first 200 characters. resizeEvent then
    // replaces them with the clamped lines.
    setText(text.left(200));
    // The Ignored horizontal policy lets the layout give the label any width, instead of the width
    // of its unbroken text. heightForWidth then answers for that width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Lays out at most 400 characters per wanted line, wrapping at word boundaries or anywhere, at the
// given width. It keeps the first `lines` lines, trimmed, and notes whether any text is left over.
QString ClampedLabel::clamped(const QString& text, const QFont& font, int width, int lines)
{
    // Enough characters for the lines asked, never the whole of a huge text.
    const QString head = text.left(qsizetype(std::max(1, lines)) * 400);
    // A width of zero or less, as before the first layout, gives the first 200 characters without
    // breaks.
    if (width <= 0)
        return head.left(200);
    QTextLayout layout(head, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The line after the last wanted one is created only to learn that more text follows, and
        // it is not kept. For example, with lines = 2 and a text that wraps to 3 lines, two lines
        // are kept and the third sets `more`.
        if (shown.size() == lines) {
            more = true;
            break;
        }
        shown.append(head.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Text left out by the 400-per-line head also counts as more, even when the layout ran out of
    // lines first.
    more = more || head.size() < text.size();
    // The lines as laid out here, each ending where it broke, so the label
    // shows exactly these; the last one ends in "…" when text was left out.
    if (more && !shown.isEmpty())
        shown.last() = QFontMetrics(font).elidedText(shown.last() + QStringLiteral("…"), Qt::ElideRight, width);
    return shown.join(u'\n');
}

QSize ClampedLabel::minimumSizeHint() const
{
    // The minimum width of 40 lets layouts shrink the label far below the width of its text. The
    // height stays QLabel's.
    return QSize(40, QLabel::minimumSizeHint().height());
}

int ClampedLabel::heightForWidth(int width) const
{
    // Counts the lines that clamped() would show at this width, so the height matches the text
    // that resizeEvent sets. For example, 3 lines at 16 px spacing with no margins give 48.
    const qsizetype count = clamped(m_full, font(), width, m_lines).count(u'\n') + 1;
    return int(count) * QFontMetrics(font()).lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const int width = contentsRect().width();
    // The text is clamped again only when the width changes, and a change of height alone keeps
    // it. updateGeometry tells the layout that the height for this width may be different now.
    if (width != m_width) {
        m_width = width;
        setText(clamped(m_full, font(), width, m_lines));
        updateGeometry();
    }
}

QString dateTime(const QDateTime& when)
{
    const QLocale locale;
    // The date and time are written in local time.
    const QDateTime local = when.toLocalTime();
    // The locale's short time, without the seconds some locales put in it.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // For example, a short format of "HH:mm:ss" becomes "HH:mm". A format without ":ss" stays as
    // it is.
    time.remove(QStringLiteral(":ss"));
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), time);
}

} // namespace tolvan::EditsLook
