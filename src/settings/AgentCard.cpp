#include "settings/AgentCard.h"

#include "settings/ChoiceSurface.h"
#include "settings/SettingsGlyphs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

constexpr int inset = 14;
constexpr int radius = 14;
constexpr int labelMinHeight = 92;
constexpr int topSpace = 18;
constexpr int gap = 3;

// What assistive tools read: a button that is selected when it is the
// chosen agent.
class CardAccessible final : public QAccessibleWidget {
public:
    explicit CardAccessible(QWidget* card)
        : QAccessibleWidget(card, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const AgentCard*>(widget())->isSelected();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* card = static_cast<const AgentCard*>(widget());
        if (t == QAccessible::Name)
            return title(card->agent());
        if (t == QAccessible::Description)
            return subtitle(card->agent());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* cardAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("tolvan::AgentCard") && object && object->isWidgetType())
        return new CardAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// `text` broken into lines of at most `room` wide; with `maxLines` above 0
// the lines after that many are cut, the last kept one ending in an ellipsis.
// A slash here starts a command ("/tolvan"), which must not be broken after
// it: a word joiner keeps the two together while the text is laid out.
QStringList wrapped(const QString& text, const QFont& font, int room, int maxLines)
{
    const double width = std::max(1, room);
    const QChar joiner(0x2060);
    QString joined = text;
    joined.replace(QLatin1Char('/'), QString(QLatin1Char('/')) + joiner);
    QTextLayout layout(joined, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(joined.mid(line.textStart(), line.textLength()).remove(joiner).trimmed());
    }
    layout.endLayout();
    if (maxLines > 0 && lines.size() > maxLines) {
        const QFontMetricsF metrics(font);
        const QString rest = lines.mid(maxLines - 1).join(QLatin1Char(' '));
        lines = lines.mid(0, maxLines - 1);
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    }
    return lines;
}

QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

AgentCard::AgentCard(Agent agent, bool selected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_agent(agent), m_selected(selected)
{
    static const bool installed = [] {
        QAccessible::installFactory(cardAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(title(agent));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void AgentCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QFont AgentCard::titleFont(int width) const
{
    // Five cards share a narrow pane: when the longest word of any agent's
    // name ("Antigravity") would run past the edge, every card of that width
    // takes the same smaller size, so the row reads as one.
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    const double room = width - 2 * inset;
    QStringList words;
    for (const Agent agent : allAgents)
        words += title(agent).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int size = 15; size >= 11; --size) {
        f.setPixelSize(size);
        const QFontMetricsF metrics(f);
        if (std::ranges::all_of(words, [&](const QString& word) { return metrics.horizontalAdvance(word) <= room; }))
            break;
    }
    return f;
}

QFont AgentCard::subtitleFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    return f;
}

QStringList AgentCard::titleLines(int width) const
{
    return wrapped(title(m_agent), titleFont(width), width - 2 * inset, 2);
}

QStringList AgentCard::subtitleLines(int width) const
{
    return wrapped(subtitle(m_agent), subtitleFont(), width - 2 * inset, 0);
}

int AgentCard::heightForWidth(int width) const
{
    const QFontMetricsF top(titleFont(width));
    const QFontMetricsF bottom(subtitleFont());
    const double label = topSpace + gap + titleLines(width).size() * top.lineSpacing() + gap
                         + subtitleLines(width).size() * bottom.lineSpacing();
    return int(std::ceil(std::max<double>(labelMinHeight, label))) + 2 * inset;
}

QSize AgentCard::sizeHint() const
{
    return {180, heightForWidth(180)};
}

QSize AgentCard::minimumSizeHint() const
{
    return {120, labelMinHeight + 2 * inset};
}

bool AgentCard::hitButton(const QPoint& pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    return shape.contains(QPointF(pos));
}

void AgentCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    choiceSurface(p, QRectF(rect()), radius, m_selected, pal);

    // The selection mark in the top right corner.
    if (m_selected)
        SettingsGlyphs::checkCircle(p, QRectF(width() - 10 - 17, 10, 17, 17), pal.color(QPalette::Highlight));
    else
        SettingsGlyphs::ring(p, QRectF(width() - 10 - 16, 10, 16, 16), faded(pal.color(QPalette::WindowText), 0.2));

    // The label keeps to the bottom left; a tall card has its room above.
    const QRectF label = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QFontMetricsF top(titleFont(width()));
    const QFontMetricsF bottom(subtitleFont());
    const QStringList below = subtitleLines(width());
    double y = label.bottom() - below.size() * bottom.lineSpacing();
    p.setFont(subtitleFont());
    p.setPen(pal.color(QPalette::PlaceholderText));
    for (qsizetype i = 0; i < below.size(); ++i)
        p.drawText(QRectF(label.left(), y + i * bottom.lineSpacing(), label.width(), bottom.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter, below[i]);
    const QStringList lines = titleLines(width());
    y -= gap + lines.size() * top.lineSpacing();
    p.setFont(titleFont(width()));
    p.setPen(pal.color(QPalette::WindowText));
    for (const QString& line : lines) {
        p.drawText(QRectF(label.left(), y, label.width(), top.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += top.lineSpacing();
    }
    if (hasFocus()) {
        QPen focus(pal.color(QPalette::Highlight), 1, Qt::DotLine);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), radius - 3, radius - 3);
    }
}

} // namespace tolvan
