#include "island/LauncherTip.h"

#include "core/Brand.h"
#include "ui/IslandFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvan {

namespace {

constexpr double tipWidth = 250;
constexpr double padX = 10;
constexpr double padY = 8;
constexpr int crossFadeMs = 140;

QRectF textBox(const QString& text)
{
    return QFontMetricsF(islandFont(11.5)).boundingRect(QRectF(0, 0, tipWidth - 2 * padX, 10000),
                                                        Qt::TextWordWrap | Qt::AlignLeft, text);
}

} // namespace

LauncherTip::LauncherTip(QWidget* parent) : QWidget(parent), m_words(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_words->setStartValue(0.0);
    m_words->setEndValue(1.0);
    m_words->setDuration(crossFadeMs);
    connect(m_words, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_mix = v.toDouble();
        update();
    });
    connect(m_words, &QVariantAnimation::finished, this, [this] {
        m_old = QImage();
        m_mix = 1;
        update();
    });
}

void LauncherTip::setWords(const QString& title, const QString& text)
{
    m_words->stop();
    m_old = QImage();
    m_mix = 1;
    m_title = title;
    m_text = text;
    resize(fittingSize());
    update();
}

void LauncherTip::crossFadeTo(const QString& title, const QString& text)
{
    // What shows now, a cross-fade included, is what fades out.
    QImage old(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    old.setDevicePixelRatio(devicePixelRatioF());
    old.fill(Qt::transparent);
    {
        QPainter p(&old);
        if (!m_old.isNull()) {
            p.setOpacity(1 - m_mix);
            p.drawImage(QPointF(0, 0), m_old);
        }
        p.setOpacity(m_old.isNull() ? 1 : m_mix);
        p.drawImage(QPointF(0, 0), bubble(size()));
    }
    m_words->stop();
    m_old = old;
    m_mix = 0;
    m_title = title;
    m_text = text;
    m_words->start();
    update();
}

QSize LauncherTip::fittingSize(const QString&, const QString& text)
{
    const double titleHeight = QFontMetricsF(islandFont(12, QFont::DemiBold)).height();
    const double h = padY + titleHeight + 2 + textBox(text).height() + padY;
    return QSize(int(tipWidth), int(std::ceil(h)));
}

void LauncherTip::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    update();
}

QImage LauncherTip::bubble(QSize size) const
{
    const double dpr = devicePixelRatioF();
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::panel());
    p.drawRoundedRect(r, 9, 9);
    p.setPen(QPen(Brand::panelEdge(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    const QFont titleFont = islandFont(12, QFont::DemiBold);
    const QFontMetricsF tm(titleFont);
    p.setFont(titleFont);
    p.setPen(Brand::text());
    p.drawText(QPointF(padX, padY + tm.ascent()), m_title);
    p.setFont(islandFont(11.5));
    p.setPen(Brand::muted());
    p.drawText(QRectF(padX, padY + tm.height() + 2, tipWidth - 2 * padX, 10000), Qt::TextWordWrap | Qt::AlignLeft,
               m_text);
    return image;
}

// The bubble is drawn whole into a layer first, so its fill, edge and words
// fade together as one picture.
void LauncherTip::paintEvent(QPaintEvent*)
{
    if (m_alpha <= 0)
        return;
    QPainter p(this);
    if (!m_old.isNull()) {
        p.setOpacity(m_alpha * (1 - m_mix));
        p.drawImage(QPointF(0, 0), m_old);
    }
    p.setOpacity(m_alpha * (m_old.isNull() ? 1 : m_mix));
    p.drawImage(QPointF(0, 0), bubble(size()));
}

} // namespace tolvan
