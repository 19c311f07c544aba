/*
 * Draws the magnifier widget from a stored sample of the frozen image. showAt asks the pure Loupe
 * functions for the sample and the position, stores the sample and moves the widget; paintEvent
 * then draws from that sample alone. The constructor fixes the widget to the loupe's width and
 * height, so every drawing coordinate is in the loupe's own points.
 */
#include "overlay/LoupeView.h"

#include "overlay/OverlayDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvan {

namespace {
constexpr double radius = 14;
constexpr double border = 1.5;
constexpr double labelStrip = 20;
} // namespace

// A pixelScale of zero or below is replaced by 1 before it ever reaches Loupe::sample.
LoupeView::LoupeView(const QImage& frozen, double pixelScale, QWidget* parent)
    : QWidget(parent)
    , m_frozen(frozen)
    , m_pixelScale(pixelScale > 0 ? pixelScale : 1)
{
    // Clicks fall through to the view beneath, and the loupe never takes keyboard focus from it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, int(Loupe::width), int(Loupe::height));
}

void LoupeView::showAt(QPointF point, const QRectF& bounds, const QList<QRectF>& keepClear)
{
    // The sample is recomputed on every call, before the repaint that update schedules, so
    // paintEvent never draws a stale pointer's pixels.
    m_sample = Loupe::sample(point, m_pixelScale, m_frozen.size());
    const QPointF at = Loupe::place(point, bounds, keepClear);
    // Whole points: the view's children sit on its pixel grid.
    move(int(std::lround(at.x())), int(std::lround(at.y())));
    // Raised only as it appears, so it comes out on top of its sibling widgets once, not on every
    // pointer move.
    if (isHidden()) {
        raise();
        show();
    }
    update();
}

void LoupeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, Loupe::width, Loupe::height);
    QPainterPath rounded;
    rounded.addRoundedRect(whole, radius, radius);
    // The clip makes the dark fill and the pixel square follow the 14 pt rounded corners.
    painter.setClipPath(rounded);
    painter.fillRect(whole, QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.94f));

    const QRectF square(0, 0, Loupe::square, Loupe::square);
    painter.fillRect(square, Qt::black);
    if (m_sample.source) {
        // Every screen pixel a sharp square: no smoothing, no blending.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Source mode copies the image's pixels as they are, alpha included, instead of blending
        // them over the black square.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // At the image's edges the target is smaller than the square, and the cells without pixels
        // stay black.
        painter.drawImage(m_sample.target, m_frozen, QRectF(*m_sample.source));
        painter.restore();
    }

    // The centre pixel, framed dark then light so it shows on any colour.
    const double c = (Loupe::span / 2) * Loupe::zoom;
    const QRectF centre(c, c, Loupe::zoom, Loupe::zoom);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.8f), 1.5));
    painter.drawRect(centre.adjusted(-2, -2, 2, 2));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRect(centre.adjusted(-0.75, -0.75, 0.75, 0.75));

    QFont font = OverlayDrawing::viewFont(11, QFont::Medium, this);
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    const QFontMetricsF metrics(font, this);
    const QString text = Loupe::label(m_sample.pixel);
    // Centres the text in the 20 pt strip under the square, lifted 1 pt: with a text height of 14,
    // top = (20 − 14) / 2 + 112 − 1 = 114.
    const double top = (labelStrip - metrics.height()) / 2 + Loupe::square - 1;
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.85f));
    painter.drawText(QRectF(0, top, Loupe::width, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text);

    // Clipping is off so the clip cannot cut the stroke, and the inset of half the border width
    // keeps the whole stroke inside the widget.
    painter.setClipping(false);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), border));
    painter.drawRoundedRect(whole.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
}

} // namespace tolvan
