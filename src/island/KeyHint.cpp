#include "island/KeyHint.h"

#include "core/Brand.h"
#include "ui/IslandFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvan::Notch {
namespace {

QFont keyFont()
{
    return islandFont(11, QFont::DemiBold);
}

QFont wordsFont()
{
    return islandFont(12.5, QFont::Medium);
}

} // namespace

void drawKeyHint(QPainter& p, const QString& key, const QString& words, double x, double midY)
{
    const QFontMetricsF keyMetrics(keyFont());
    const QFontMetricsF wordMetrics(wordsFont());
    const double keyWidth = keyMetrics.horizontalAdvance(key);
    const QRectF cap(x, midY - 9, keyWidth + 12, 18);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::capFill());
    p.drawRoundedRect(cap, 5, 5);
    p.setPen(QPen(Brand::capEdge(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    p.setPen(Brand::text());
    p.setFont(keyFont());
    p.drawText(QPointF(x + 6, midY - keyMetrics.height() / 2 + keyMetrics.ascent()), key);
    p.setFont(wordsFont());
    p.drawText(QPointF(cap.right() + 6, midY - wordMetrics.height() / 2 + wordMetrics.ascent()), words);
    p.restore();
}

double keyHintWidth(const QString& key, const QString& words)
{
    return std::ceil(QFontMetricsF(keyFont()).horizontalAdvance(key) + 12 + 6
                     + QFontMetricsF(wordsFont()).horizontalAdvance(words));
}

} // namespace tolvan::Notch
