/*
 * Builds the note card from three parts. A frameless NoteField holds the text. A Canvas above it
 * hands the header's drawing to the Header callback. A timer advances the phase passed to that
 * callback. layoutParts puts the canvas at 14, 10 and 20 high, and the field from y 32 down to 6
 * above the bottom, which is the 38 in NoteCard::heightFor. setAnimating starts and stops the
 * timer, and tick stops it itself once the card is hidden. NoteField::heightFor measures text
 * without a widget, so the card can be sized before it is laid out.
 */
#include "overlay/NoteCard.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

namespace tolvan {

// The header's drawing surface; clicks go through it.
class NoteCard::Canvas : public QWidget {
public:
    explicit Canvas(NoteCard* card)
        : QWidget(card)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The QPointer turns null if the card is destroyed; without a header nothing is drawn.
        if (!m_card || !m_card->m_header)
            return;
        QPainter painter(this);
        // As a nested class, Canvas reads the card's private header callback and phase directly.
        m_card->m_header(painter, QRectF(rect()), m_card->m_phase);
    }

private:
    QPointer<NoteCard> m_card;
};

NoteField::NoteField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(false);
    document()->setDocumentMargin(0);
    // The 7 × 5 padding of the text inside the field's frame.
    setViewportMargins(7, 5, 7, 5);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

double NoteField::heightFor(const QString& text, double width, const QFont& font, double cap)
{
    // The text's width is the frame width less the 14 of side padding, never below 1.
    const double inner = std::max(width - 14, 1.0);
    const QFontMetricsF metrics(font);
    const double line = std::max(metrics.lineSpacing(), 1.0);
    // No line is narrower than 2 pixels a character: a prefix of this many
    // characters per line already fills the cap.
    const qsizetype lines = qsizetype(std::ceil(cap / line)) + 1;
    const qsizetype most = lines * qsizetype(std::ceil(inner / 2) + 1);
    const QString measured = text.size() > most ? text.left(most) : text;
    double height = 0;
    qsizetype paragraphs = 0;
    for (const QStringView paragraph : QStringView(measured).split(u'\n')) {
        // Stops once the height passes the cap, or after more paragraphs than could fit, each
        // paragraph taking at least one line.
        if (height > cap || ++paragraphs > lines)
            break;
        QTextLayout layout(paragraph.toString(), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        while (true) {
            QTextLine l = layout.createLine();
            // Stops adding lines as soon as the height so far would pass the cap, so a long
            // paragraph is not laid out in full.
            if (!l.isValid() || height + count * line > cap)
                break;
            l.setLineWidth(inner);
            ++count;
        }
        layout.endLayout();
        // An empty paragraph still counts one line.
        height += std::max(count, 1) * line;
    }
    // Adds the 10 of vertical padding, rounds up and clamps to 26 … max(cap, 26): two 16 pt lines
    // give 42, and a cap under 26 still gives 26.
    return std::min(std::max(std::ceil(height + 10), 26.0), std::max(cap, 26.0));
}

void NoteField::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool command = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape
                         || key == Qt::Key_Tab || key == Qt::Key_Backtab
                         || (key == Qt::Key_Backspace && event->modifiers().testFlag(Qt::ControlModifier));
    // Backtab reaches onCommand as Tab. An Escape or Ctrl+Backspace that onCommand declines goes
    // on to the base class.
    if (command && onCommand && onCommand(key == Qt::Key_Backtab ? Qt::Key_Tab : key, event->modifiers())) {
        event->accept();
        return;
    }
    // Tab and Return never type into the note.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool NoteField::focusNextPrevChild(bool)
{
    // Returning false keeps focus in the field, so Tab never moves it to another widget.
    return false;
}

NoteCard::NoteCard(QWidget* parent)
    : QWidget(parent)
    , m_field(new NoteField(this))
    , m_canvas(new Canvas(this))
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // 1000 / 12 is integer division: a tick every 83 ms, about 12 a second.
    m_timer->setInterval(1000 / 12);
    connect(m_timer, &QTimer::timeout, this, &NoteCard::tick);
    // The first layout uses the default size; resizeEvent repeats it whenever the card is resized.
    layoutParts();
}

void NoteCard::setHeader(Header header)
{
    m_header = std::move(header);
    m_canvas->update();
}

void NoteCard::setPlain(bool plain)
{
    if (m_plain == plain)
        return;
    m_plain = plain;
    layoutParts();
    update();
}

void NoteCard::setAnimating(bool animating)
{
    if (m_animating == animating)
        return;
    m_animating = animating;
    if (animating)
        m_timer->start();
    else
        m_timer->stop();
}

void NoteCard::tick()
{
    // A tick while the card is hidden stops the timer instead of animating a card no one sees.
    if (!isVisible()) {
        setAnimating(false);
        return;
    }
    // The phase only grows, 0.45 a tick, and is handed to the header on the next paint.
    m_phase += 0.45;
    m_canvas->update();
}

void NoteCard::layoutParts()
{
    const double w = width(), h = height();
    m_canvas->setGeometry(14, 10, int(std::max(w - 28, 0.0)), 20);
    m_field->setGeometry(7, 32, int(std::max(w - 14, 0.0)), int(std::max(h - 38, 0.0)));
}

void NoteCard::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void NoteCard::paintEvent(QPaintEvent*)
{
    // The plain look paints no background, leaving the header and the field over whatever lies
    // behind.
    if (m_plain)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill(22, 22, 26);
    fill.setAlphaF(0.92f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    QColor edge(Qt::white);
    edge.setAlphaF(0.16f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edge, 1));
    // Inset half a pixel so the 1 px line lands on whole pixels, with the radius cut by 0.5 so the
    // line follows the fill's curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
}

} // namespace tolvan
