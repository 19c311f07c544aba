/*
 * Builds the pieces of the review screens' look: labels tinted as a share of the palette's text
 * colour, rows with a symbol, state pills, link buttons, rounded boxes, and two widgets that clamp
 * text to a number of lines. Each edit state maps to a column title, an empty-column sentence and
 * a colour, which pill() combines. Clamping goes through clampedLines, which caches the result of
 * layOutLines per text, font, width and line count in a function-static QCache shared by every
 * caller. ClampedText keeps its own small cache of the last four widths, so heightForWidth and
 * paintEvent reuse one layout. ClampedLabel instead breaks its text itself through clamped() and
 * sets the joined lines as its text whenever its width changes.
 */
#include "review/ReviewLook.h"

#include "ui/PlainText.h"
#include "ui/Symbols.h"

#include <QAbstractButton>
#include <QResizeEvent>
#include <QEvent>
#include <QApplication>
#include <QCache>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace tolvan {
namespace ReviewLook {

namespace {

// A label whose colour is a share of the palette's text colour, kept when
// the palette changes.
class InkLabel : public QLabel {
public:
    // Tints at once, so the label has its colour before it is first shown.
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
        // apply() calls setPalette, which sends this label a PaletteChange of its own; m_applying
        // stops that event from re-entering apply. ParentChange is watched because the colour is
        // read from the parent.
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
            apply();
    }

private:
    void apply()
    {
        m_applying = true;
        QPalette palette = this->palette();
        // Reads the parent's palette, not the label's own, whose WindowText already holds the
        // tinted colour; reading that would compound the share on every change, 0.6 of 0.6 giving
        // 0.36.
        QColor colour = (parentWidget() ? parentWidget()->palette() : QApplication::palette()).color(QPalette::WindowText);
        colour.setAlphaF(m_alpha);
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
        m_applying = false;
    }

    double m_alpha;
    bool m_applying = false;
};

// The final return covers a value outside the three listed, which gets full ink.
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

// The size is in pixels, so it does not scale with the font's point-to-pixel conversion.
QFont sized(int pixels, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Replaces the alpha instead of multiplying it: a text colour already at 0.5 alpha still comes out
// at exactly `alpha`.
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

// Both roles are set so labels and buttons alike draw in the colour.
void paint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// Primary text needs no tint and keeps a plain QLabel; other inks get an InkLabel that follows
// palette changes. Plain text keeps markup characters in the text from being read as rich text.
QLabel* label(const QString& text, int pixels, QFont::Weight weight, Ink ink)
{
    QLabel* made = ink == Ink::primary ? new QLabel(text) : new InkLabel(text, alphaOf(ink));
    made->setFont(sized(pixels, weight));
    made->setTextFormat(Qt::PlainText);
    return made;
}

// Given a colour, both the label and the glyph take it; without one, the glyph takes the label's
// current WindowText, which for an InkLabel is already the tinted share. The glyph is one pixel
// taller than the font's pixel size (13 gives 14) and drawn at the label's device pixel ratio so
// it stays sharp.
QWidget* withSymbol(const QString& symbol, QLabel* label, std::optional<QColor> colour)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (colour)
        paint(label, *colour);
    const QColor ink = colour.value_or(label->palette().color(QPalette::WindowText));
    auto* glyph = new QLabel;
    const int size = label->font().pixelSize() + 1;
    const double ratio = label->devicePixelRatioF();
    glyph->setPixmap(QPixmap::fromImage(Symbols::glyph(symbol, size, ink, ratio)));
    layout->addWidget(glyph, 0, Qt::AlignVCenter);
    layout->addWidget(label, 1);
    return row;
}

// Joins texts for a screen reader: each is cut to `each` characters, its line breaks become spaces
// and its whitespace is collapsed; empty ones are skipped. A ". " goes between parts unless the
// text so far ends in . ! ? … or :, which get just a space. {"Fix logo", "Too big!", "Move it"}
// reads "Fix logo. Too big! Move it".
QString spoken(const QStringList& texts, qsizetype each)
{
    QString read;
    for (const QString& text : texts) {
        QString line = text.left(each);
        for (QChar& c : line)
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        line = line.simplified();
        if (line.isEmpty())
            continue;
        if (!read.isEmpty()) {
            const QChar last = read.back();
            const bool ended = last == u'.' || last == u'!' || last == u'?' || last == QChar(0x2026) || last == u':';
            read += ended ? QStringLiteral(" ") : QStringLiteral(". ");
        }
        read += line;
    }
    return read;
}

// The date is day, short month, year, except in US English, which puts the month first; the time
// follows after a comma.
QString dateTime(const QDateTime& at)
{
    const QLocale locale;
    const QDateTime local = at.toLocalTime();
    QString date = locale.toString(local.date(), QStringLiteral("d MMM yyyy"));
    if (locale.language() == QLocale::English && locale.territory() == QLocale::UnitedStates)
        date = locale.toString(local.date(), QStringLiteral("MMM d, yyyy"));
    // The short time without seconds, whatever the locale's short form
    // holds; worked out once per locale, as a board writes many dates.
    static QString timeLocale;
    static QString time;
    // The format is worked out again when the locale name changes; the empty check covers the
    // first call. Removing ":ss" or ".ss" turns "HH:mm:ss" into "HH:mm".
    if (time.isEmpty() || timeLocale != locale.name()) {
        timeLocale = locale.name();
        time = locale.timeFormat(QLocale::ShortFormat);
        time.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    }
    return date + QStringLiteral(", ") + locale.toString(local.time(), time);
}

// Only these two states get a reviewer's own title; every other state takes the shared
// title(state).
QString reviewerColumn(EditState state)
{
    switch (state) {
    case EditState::sent: return QCoreApplication::translate("tolvan::MyEditsView", "Sent");
    case EditState::done: return QCoreApplication::translate("tolvan::MyEditsView", "Done — check it");
    default: break;
    }
    return title(state);
}

// The sentence an empty column shows; any state not listed falls back to the last one.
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

// Sent and received follow the widget's palette as secondary text, so they change with a light or
// dark look; the other states use fixed colours.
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
    // The inner scope ends this painter before QLabel::paintEvent opens its own on the same
    // widget, as one widget cannot be painted by two active painters at once.
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = m_colour;
            // The fill is 15% of the colour's own alpha, so a secondary colour at 0.6 fills at
            // 0.09 and the pill stays as faint as its text.
            fill.setAlphaF(0.15 * m_colour.alphaF());
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            // Insetting by half a pixel keeps the antialiased edge inside the widget; a radius of
            // half the height makes the ends fully round.
            const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_colour;
};

} // namespace

// `palette` only lends its palette for the state colour; it does not become the pill's parent.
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
        // Tab focus only, so clicking the link does not take focus from where it was.
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The icon, the gap and the text side by side plus two pixels; a text 60 pixels wide gives
        // 12 + 4 + 60 + 2 = 78.
        return QSize(iconSide + gap + metrics.horizontalAdvance(text()) + 2, std::max(iconSide, metrics.height()) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int top = (height() - iconSide) / 2;
        painter.drawImage(QRectF(0, top, iconSide, iconSide), m_glyph);
        QColor colour = m_colour;
        // Pressed, the colour is darkened, its value divided by 1.3.
        if (isDown())
            colour = colour.darker(130);
        painter.setPen(colour);
        painter.setFont(font());
        QFont shown = font();
        // The underline is the link's cue for both hover and keyboard focus.
        shown.setUnderline(underMouse() || hasFocus());
        painter.setFont(shown);
        painter.drawText(rect().adjusted(iconSide + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        // underMouse() changes the drawing, so entering and leaving must each ask for a repaint.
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
    // A link colour darker than 140 on a window darker than 128 gets the fixed lighter blue.
    if (palette->palette().color(QPalette::Window).lightness() < 128 && colour.lightness() < 140)
        colour = QColor(0x5A, 0xA9, 0xFF);
    // Drawn once per look: a board makes one link per card.
    static QHash<QString, QImage> glyphs;
    const double ratio = palette->devicePixelRatioF();
    // The key holds the symbol, the colour with its alpha and the pixel ratio, so another look or
    // another screen gets its own image; entries stay for the life of the process.
    const QString key = symbol + u'|' + colour.name(QColor::HexArgb) + u'|' + QString::number(ratio);
    auto found = glyphs.constFind(key);
    if (found == glyphs.cend())
        found = glyphs.insert(key, Symbols::glyph(symbol, 12, colour, ratio));
    auto* button = new LinkButton(text, *found, colour);
    // sizeHint() measures with the widget's font, so the font is set here before any layout asks
    // for the size.
    button->setFont(sized(11));
    return button;
}

Box::Box(double radius, double alpha, QWidget* parent)
    : QWidget(parent),
      m_radius(radius),
      m_alpha(alpha)
{
}

// None means the palette's text colour, still at the box's alpha.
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

// A fill role wins over a colour and is used exactly as the palette has it; otherwise the colour,
// or the text colour, is drawn at m_alpha. An outline alpha above zero adds a one-pixel line in
// the text colour at that alpha.
void Box::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = palette().color(QPalette::WindowText);
    QColor fill = m_fill ? palette().color(*m_fill) : m_colour.value_or(ink);
    if (!m_fill)
        fill.setAlphaF(m_alpha);
    p.setBrush(fill);
    if (m_outline > 0) {
        QColor line = ink;
        line.setAlphaF(m_outline);
        p.setPen(QPen(line, 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(box, m_radius, m_radius);
}

// Fewer than one line is raised to one. The tooltip holds the first 2000 characters and only
// appears for texts over 80; until the first resize the label shows just the first 200 characters.
ClampedLabel::ClampedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent),
      m_full(text),
      m_lines(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    // The breaks are made here, at the width the label gets.
    setWordWrap(false);
    setToolTip(text.size() > 80 ? PlainText::toolTip(text.left(2000)) : QString());
    // Read whole, on one line: the breaks shown are where it fits, not words.
    setAccessibleName(spoken({text}));
    setText(text.left(200));
    // Ignored horizontally, so a long text never widens the layout; the width the layout gives
    // decides the breaks.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Takes 400 characters per line asked; with no width yet, it returns the first 200 characters.
// With two lines and a text of 1000 characters the head is 800 long, so the last line is always
// marked as cut.
QString ClampedLabel::clamped(const QString& text, const QFont& font, int width, int lines)
{
    // Enough characters for the lines asked, never the whole of a huge text.
    const QString head = text.left(qsizetype(std::max(1, lines)) * 400);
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
        // A further line existing once `lines` are taken is what shows that text was left out.
        if (shown.size() == lines) {
            more = true;
            break;
        }
        shown.append(head.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    more = more || head.size() < text.size();
    // The lines as laid out here, each ending where it broke, so the label
    // shows exactly these; the last one ends in "…" when text was left out.
    if (more && !shown.isEmpty())
        shown.last() = QFontMetrics(font).elidedText(shown.last() + QStringLiteral("…"), Qt::ElideRight, width);
    return shown.join(u'\n');
}

QSize ClampedLabel::minimumSizeHint() const
{
    return QSize(40, QLabel::minimumSizeHint().height());
}

int ClampedLabel::heightForWidth(int width) const
{
    // The number of lines is one more than the breaks in the clamped text, so an empty text still
    // counts one line.
    const qsizetype count = clamped(m_full, font(), width, m_lines).count(u'\n') + 1;
    return int(count) * QFontMetrics(font()).lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const int width = contentsRect().width();
    // The text is reset only when the width really changes, since setText and updateGeometry can
    // lead to another resize.
    if (width != m_width) {
        m_width = width;
        setText(clamped(m_full, font(), width, m_lines));
        updateGeometry();
    }
}

} // namespace ReviewLook

namespace {

// The lines of a text cut to a width, as asked last: a board built again
// lays out the same texts at the same widths, and laying out is most of
// what building it costs.
struct LinesKey {
    // Besides the lines cache, layOutLines uses this key with width and line count at zero for its
    // own cache of natural widths.
    QString text;
    QFont font;
    int width;
    int maxLines;
    bool operator==(const LinesKey&) const = default;
};

// Hashes all four fields, matching the defaulted equality, so equal keys always land together.
size_t qHash(const LinesKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines);
}

QStringList layOutLines(const QString& source, const QFont& font, int width, int maxLines);

} // namespace

QStringList clampedLines(const QString& source, const QFont& font, int width, int maxLines)
{
    static QCache<LinesKey, QStringList> laidOut(4000);
    // Width and line count are raised to at least one before they form the key, so 0 and 1 share
    // an entry.
    LinesKey key{source, font, std::max(width, 1), std::max(maxLines, 1)};
    if (const QStringList* lines = laidOut.object(key))
        return *lines;
    QStringList lines = layOutLines(source, font, key.width, key.maxLines);
    // The cache takes ownership of the new list; at the default cost of one each it holds up to
    // 4000 entries.
    laidOut.insert(std::move(key), new QStringList(lines));
    return lines;
}

namespace {

// Both limits are raised to one again, as the function is reachable without clampedLines.
QStringList layOutLines(const QString& source, const QFont& font, int width, int maxLines)
{
    width = std::max(width, 1);
    maxLines = std::max(maxLines, 1);
    const QFontMetrics metrics(font);
    // A short line needs no layout. Its width is measured once: layouts
    // ask for the same text at several widths.
    if (source.size() < 200 && !source.contains(u'\n') && !source.contains(u'\r')) {
        static QCache<LinesKey, int> natural(4000);
        const LinesKey key{source, font, 0, 0};
        int wide = 0;
        if (const int* known = natural.object(key)) {
            wide = *known;
        } else {
            wide = metrics.horizontalAdvance(source);
            natural.insert(key, new int(wide));
        }
        // A one-line text under 200 characters that fits the width is returned whole, trimmed,
        // without a layout.
        if (wide <= width)
            return {source.trimmed()};
    }
    // More than the lines shown can hold is never laid out.
    const qsizetype enough = qsizetype(maxLines) * std::max(8, width / std::max(1, metrics.averageCharWidth()) + 8);
    QString text = source.left(enough * 2);
    // A line separator breaks the line within one paragraph of QTextLayout; a carriage return
    // becomes a space.
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', u' ');
    QTextLayout layout(text, font);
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
        // On the last allowed line, the text is kept as is when nothing follows; otherwise
        // everything left is joined onto it and elided so the "…" marks the cut.
        if (lines.size() + 1 == maxLines) {
            const qsizetype end = line.textStart() + line.textLength();
            const bool more = end < text.size() || text.size() < source.size();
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
        // Separators are dropped from the shown line so they do not draw.
        shown.remove(QChar::LineSeparator);
        lines.append(shown.trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace

ClampedText::ClampedText(QList<Piece> pieces, int spacing, QWidget* parent)
    : QWidget(parent),
      m_pieces(std::move(pieces)),
      m_spacing(spacing)
{
    QStringList texts;
    for (const Piece& one : m_pieces)
        texts.append(one.text);
    // The reader hears every piece joined, not the lines shown.
    setAccessibleName(ReviewLook::spoken(texts));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets layouts ask for the height the clamped lines need at each width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A single unnamed piece, without a glyph and without spacing.
ClampedText::ClampedText(const QString& text, const QFont& font, const QColor& colour, int maxLines, QWidget* parent)
    : ClampedText({Piece{QString(), text, font, colour, maxLines, {}}}, 0, parent)
{
}

// An empty name picks the first piece; an unknown name gives null.
const ClampedText::Piece* ClampedText::piece(const QString& name) const
{
    if (m_pieces.isEmpty())
        return nullptr;
    if (name.isEmpty())
        return &m_pieces.first();
    for (const Piece& one : m_pieces) {
        if (one.name == name)
            return &one;
    }
    return nullptr;
}

bool ClampedText::has(const QString& name) const
{
    return piece(name) != nullptr;
}

QString ClampedText::text(const QString& name) const
{
    const Piece* one = piece(name);
    return one ? one->text : QString();
}

// A glyph takes the font's height plus four pixels, the same room paintEvent leaves before the
// text.
int ClampedText::textWidth(const Piece& piece, int width) const
{
    if (piece.glyph.isNull())
        return width;
    return width - QFontMetrics(piece.font).height() - 4;
}

// Keeps the lines for the last four widths asked, dropping the oldest. The returned reference
// points into m_cache and holds only until a later call adds another width.
const QList<QStringList>& ClampedText::linesAt(int width) const
{
    for (const auto& [cached, lines] : m_cache) {
        if (cached == width)
            return lines;
    }
    QList<QStringList> lines;
    for (const Piece& one : m_pieces)
        lines.append(clampedLines(one.text, one.font, textWidth(one, width), one.maxLines));
    if (m_cache.size() >= 4)
        m_cache.removeFirst();
    m_cache.append({width, std::move(lines)});
    return m_cache.last().second;
}

QStringList ClampedText::shownLines(const QString& name) const
{
    const Piece* one = piece(name);
    // The piece's index is its distance from the start of m_pieces.
    return one ? linesAt(width()).value(one - m_pieces.constData()) : QStringList();
}

// Each piece's lines times its line spacing, plus spacing between pieces: two lines at 16, one at
// 14 and a spacing of 4 give 32 + 14 + 4 = 50.
int ClampedText::heightForWidth(int width) const
{
    const QList<QStringList>& lines = linesAt(width);
    int height = 0;
    for (qsizetype i = 0; i < m_pieces.size(); ++i)
        height += int(lines[i].size()) * QFontMetrics(m_pieces[i].font).lineSpacing();
    return height + int(std::max<qsizetype>(0, m_pieces.size() - 1)) * m_spacing;
}

QSize ClampedText::sizeHint() const
{
    // Layouts ask often; the texts' widths do not change.
    if (m_wide < 0) {
        m_wide = 40;
        for (const Piece& one : m_pieces)
            m_wide = std::max(m_wide, std::min(QFontMetrics(one.font).horizontalAdvance(one.text.left(200)), 320));
    }
    return QSize(m_wide, heightForWidth(m_wide));
}

QSize ClampedText::minimumSizeHint() const
{
    // Room for at least one line of the first piece; nothing when there are no pieces.
    return QSize(40, m_pieces.isEmpty() ? 0 : QFontMetrics(m_pieces.first().font).lineSpacing());
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QStringList>& lines = linesAt(width());
    int top = 0;
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        const Piece& one = m_pieces[i];
        const QFontMetrics metrics(one.font);
        int left = 0;
        if (!one.glyph.isNull()) {
            const int side = metrics.height();
            // The glyph is as tall as the font and centred in the first line's line spacing.
            painter.drawImage(QRectF(0, top + (metrics.lineSpacing() - side) / 2.0, side, side), one.glyph);
            left = side + 4;
        }
        painter.setFont(one.font);
        painter.setPen(one.colour);
        // Text is drawn from its baseline, one ascent below the top of each line.
        int y = top + metrics.ascent();
        for (const QString& line : lines[i]) {
            painter.drawText(QPoint(left, y), line);
            y += metrics.lineSpacing();
        }
        // The next piece starts below this one's lines, with the spacing added after each piece.
        top += int(lines[i].size()) * metrics.lineSpacing() + m_spacing;
    }
}

} // namespace tolvan
