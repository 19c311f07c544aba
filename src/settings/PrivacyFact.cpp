#include "settings/PrivacyFact.h"

#include "ui/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvan {

PrivacyFact::PrivacyFact(const QString& symbol, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel), m_title(new QLabel(title)), m_text(new QLabel(text))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 9, 0, 9);
    row->setSpacing(12);
    m_icon->setFixedWidth(22);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    QFont callout = m_text->font();
    callout.setPixelSize(12);
    m_text->setFont(callout);
    m_text->setForegroundRole(QPalette::PlaceholderText);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    row->addLayout(column, 1);
    paintSymbol();
}

void PrivacyFact::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        paintSymbol();
    QWidget::changeEvent(event);
}

void PrivacyFact::paintSymbol()
{
    m_icon->setPixmap(QPixmap::fromImage(
        Symbols::glyph(m_symbol, 15, palette().color(QPalette::Highlight), devicePixelRatioF())));
}

} // namespace tolvan
