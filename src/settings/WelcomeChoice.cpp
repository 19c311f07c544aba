#include "settings/WelcomeChoice.h"

#include "settings/ChoiceSurface.h"
#include "settings/SettingsGlyphs.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvan::welcome {

namespace {

constexpr double radius = 12;
constexpr int markSize = 17;

} // namespace

Choice::Choice(bool selected, const QString& symbol, const QString& title, const QString& detail,
               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_selected(selected), m_symbol(symbol), m_markSlot(new QWidget),
      m_texts(new QWidget), m_title(new QLabel(title)), m_detail(new QLabel(detail))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(title);
    setCheckable(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    if (!symbol.isEmpty()) {
        m_symbolSlot = new QWidget;
        m_symbolSlot->setFixedSize(24, markSize);
        row->addWidget(m_symbolSlot, 0, Qt::AlignVCenter);
    }
    auto* column = new QVBoxLayout(m_texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QFont heading = m_title->font();
    heading.setPixelSize(13);
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    m_title->setWordWrap(true);
    QFont small = m_detail->font();
    small.setPixelSize(12);
    m_detail->setFont(small);
    m_detail->setWordWrap(true);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    // The texts let clicks through to the card.
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_detail), m_texts})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_texts, 1);
    m_markSlot->setFixedSize(markSize, markSize);
    row->addWidget(m_markSlot, 0, Qt::AlignVCenter);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

int Choice::textLeft() const
{
    return m_texts->geometry().left();
}

bool Choice::hitButton(const QPoint& pos) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    return shape.contains(QPointF(pos));
}

void Choice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    choiceSurface(p, QRectF(rect()), radius, m_selected, pal);
    const QColor accent = pal.color(QPalette::Highlight);
    QColor secondary = pal.color(QPalette::PlaceholderText);
    if (m_symbolSlot) {
        const double ratio = devicePixelRatioF();
        const QImage glyph = Symbols::glyph(m_symbol, markSize, m_selected ? accent : secondary, ratio);
        const QRect slot = m_symbolSlot->geometry();
        const QSizeF size = QSizeF(glyph.size()) / ratio;
        p.drawImage(QRectF(slot.center().x() + 0.5 - size.width() / 2, slot.center().y() + 0.5 - size.height() / 2,
                           size.width(), size.height()),
                    glyph);
    }
    const QRectF mark(m_markSlot->geometry());
    if (m_selected) {
        SettingsGlyphs::checkCircle(p, mark, accent);
    } else {
        secondary.setAlphaF(0.5f);
        SettingsGlyphs::ring(p, mark.adjusted(0.5, 0.5, -0.5, -0.5), secondary);
    }
}

} // namespace tolvan::welcome
