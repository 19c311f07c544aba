/*
 * Draws one key cap sized from the cap font: the sign's advance plus 12 and the font height plus
 * 6, each floored at 26. paintEvent fills the card ground and centres the sign in that same font.
 */
#include "settings/WelcomeKeyHint.h"

#include "settings/SettingsBlocks.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tolvan::welcome {

KeyHint::KeyHint(const QString& symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyHint::capFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize KeyHint::sizeHint() const
{
    const QFontMetrics metrics(capFont());
    // Example: a sign 10 px wide in a 16 px high font gives 26 × 26; a sign 20 px wide gives 32 ×
    // 26.
    return {std::max(26, metrics.horizontalAdvance(m_symbol) + 12), std::max(26, metrics.height() + 6)};
}

void KeyHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SettingsBlocks::paintCard(p, *this, 6, QPalette::Window, 0.16f);
    p.setFont(capFont());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, m_symbol);
}

} // namespace tolvan::welcome
