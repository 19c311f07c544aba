#include "menu/CaptureButton.h"

#include "menu/MenuLook.h"
#include "ui/KeyCap.h"
#include "ui/Symbols.h"
#include "ui/TextFit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvan {

namespace {

constexpr int sidePadding = 10;
constexpr int spacing = 10;
constexpr int tileSide = 30;
constexpr int hintPixels = 11;
// The accent at 0.25, and that at a further 0.12: where no glass material
// exists, the faint fill is the card's whole surface.
constexpr double surfaceOpacity = 0.25 * 0.12;

} // namespace

CaptureButton::CaptureButton(QWidget* parent)
    : QWidget(parent)
    , m_capRow(new QHBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_capRow->setContentsMargins(sidePadding, 0, sidePadding, 0);
    m_capRow->setSpacing(3);
    m_capRow->addStretch(1);
}

void CaptureButton::set(const QString& title, const QString& hint, const QStringList& caps)
{
    m_title = title;
    m_hint = hint;
    while (m_caps.size() > caps.size())
        delete m_caps.takeLast();
    while (m_caps.size() < caps.size()) {
        auto* cap = new KeyCap(KeyCap::Size::small, this);
        m_capRow->addWidget(cap, 0, Qt::AlignVCenter);
        m_caps.append(cap);
    }
    for (qsizetype i = 0; i < caps.size(); ++i)
        m_caps[i]->setSymbol(caps[i]);
    updateGeometry();
    update();
}

QStringList CaptureButton::caps() const
{
    QStringList out;
    for (const KeyCap* cap : m_caps)
        out.append(cap->symbol());
    return out;
}

int CaptureButton::textLeft() const
{
    return sidePadding + tileSide + spacing;
}

int CaptureButton::textWidth() const
{
    int caps = 0;
    for (const KeyCap* cap : m_caps)
        caps += cap->sizeHint().width() + 3;
    return std::max(0, width() - textLeft() - spacing - caps - sidePadding);
}

int CaptureButton::hintSize() const
{
    // Whole pixel sizes from 11 down to 0.85 of it (9.35, so 10).
    const QString text = MenuLook::oneLine(m_hint);
    for (int size = hintPixels; size >= 10; --size)
        if (QFontMetrics(MenuLook::font(size)).horizontalAdvance(text) <= textWidth())
            return size;
    return 10;
}

QStringList CaptureButton::hintShown() const
{
    // Key names are words here, not glyphs: where a hint still does not fit
    // at its smallest size it takes a second line rather than losing its end.
    return TextFit::lines(MenuLook::oneLine(m_hint), MenuLook::font(hintSize()), textWidth(), 2);
}

QSize CaptureButton::sizeHint() const
{
    return {328, minimumCardHeight};
}

QSize CaptureButton::minimumSizeHint() const
{
    return {textLeft() + 80, minimumCardHeight};
}

bool CaptureButton::hits(const QPointF& point) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    return path.contains(point);
}

void CaptureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QColor surface = MenuLook::accent(pal);
    surface.setAlphaF(float(surfaceOpacity));
    MenuLook::fillRounded(p, QRectF(rect()), radius, surface);

    const QRectF tile(sidePadding, (height() - tileSide) / 2.0, tileSide, tileSide);
    MenuLook::fillRounded(p, tile, 8, MenuLook::accent(pal));
    const QImage glyph = Symbols::glyph(Symbols::named("viewfinder"), 17, Qt::white, devicePixelRatioF());
    p.drawImage(QPointF(tile.center().x() - 8.5, tile.center().y() - 8.5), glyph);

    const QFont titleFont = MenuLook::font(13, QFont::DemiBold);
    const QFont hintFont = MenuLook::font(hintSize());
    const QStringList hint = hintShown();
    const int titleHeight = QFontMetrics(titleFont).height();
    const int hintHeight = QFontMetrics(hintFont).height();
    const int top = (height() - titleHeight - 1 - int(hint.size()) * hintHeight) / 2;
    const int w = textWidth();
    p.setFont(titleFont);
    p.setPen(MenuLook::accent(pal));
    p.drawText(QRect(textLeft(), top, w, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, w));
    p.setFont(hintFont);
    p.setPen(MenuLook::secondary(pal));
    for (qsizetype i = 0; i < hint.size(); ++i)
        p.drawText(QRect(textLeft(), top + titleHeight + 1 + int(i) * hintHeight, w, hintHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, hint[i]);
}

void CaptureButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && hits(event->position());
}

void CaptureButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && hits(event->position());
    m_pressed = false;
    if (click && action)
        action();
}

} // namespace tolvan
