#include "overlay/OverlayChips.h"

#include "overlay/OverlayDrawing.h"
#include "overlay/OverlayModel.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace tolvan::OverlayChips {

namespace {

using OverlayDrawing::white;

int dpiOf(const QPaintDevice* device)
{
    return device ? device->logicalDpiY() : 72;
}

// The fonts and their metrics, made once per screen density.
struct Fonts {
    int dpi = -1;
    QFont chip, dim, badge, number;
    std::optional<QFontMetricsF> chipMetrics, dimMetrics, badgeMetrics;
};

const Fonts& fonts(const QPaintDevice* device)
{
    static thread_local Fonts made;
    const int dpi = dpiOf(device);
    if (made.dpi != dpi) {
        made.dpi = dpi;
        made.chip = OverlayDrawing::viewFont(12, QFont::DemiBold, device);
        made.dim = OverlayDrawing::viewFont(12, QFont::Medium, device);
        made.number = OverlayDrawing::viewFont(11, QFont::Bold, device);
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(made.dim.pointSizeF());
        fixed.setWeight(QFont::Medium);
        made.badge = fixed;
        made.chipMetrics.emplace(made.chip, device);
        made.dimMetrics.emplace(made.dim, device);
        made.badgeMetrics.emplace(made.badge, device);
    }
    return made;
}

QRectF placed(const QRectF& over, double width, const QRectF& bounds)
{
    double y = over.top() - 36;
    if (y < 4)
        y = over.top() + 8;
    double x = std::max(over.left(), 4.0);
    x = std::min(x, bounds.right() - width - 4);
    return QRectF(x, y, width, height);
}

} // namespace

QFont chipFont(const QPaintDevice* device)
{
    return fonts(device).chip;
}

QFont chipDimFont(const QPaintDevice* device)
{
    return fonts(device).dim;
}

QFont badgeFont(const QPaintDevice* device)
{
    return fonts(device).badge;
}

QRectF chipRect(const QRectF& area, const OverlayPrices::ChipTexts& texts, const QRectF& bounds,
                const QPaintDevice* device)
{
    const Fonts& f = fonts(device);
    double width = f.chipMetrics->horizontalAdvance(texts.size) + 29 + 10;
    if (texts.tokens)
        width += f.dimMetrics->horizontalAdvance(*texts.tokens) + 7;
    return placed(area, std::ceil(width), bounds);
}

QRectF badgeRect(const QRectF& rect, const QString& text, const QRectF& bounds, const QPaintDevice* device)
{
    return placed(rect, std::ceil(fonts(device).badgeMetrics->horizontalAdvance(text) + 20), bounds);
}

void drawChip(QPainter& painter, const QRectF& bounds, int number, const OverlayPrices::ChipTexts& texts, bool active,
              const QColor& accent)
{
    const Fonts& f = fonts(painter.device());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double m = bounds.center().y();
    const QRectF disc(bounds.left() + 4, m - 9, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(active ? accent : white(0.22));
    painter.drawEllipse(disc);
    painter.setFont(f.number);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, QString::number(number));

    const double sizeWidth = f.chipMetrics->horizontalAdvance(texts.size);
    painter.setFont(f.chip);
    painter.drawText(QRectF(bounds.left() + 29, bounds.top(), sizeWidth + 2, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, texts.size);
    if (texts.tokens) {
        painter.setFont(f.dim);
        painter.setPen(white(0.55));
        const double x = bounds.left() + 29 + sizeWidth + 7;
        painter.drawText(QRectF(x, bounds.top(), std::max(bounds.right() - x, 0.0), bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, *texts.tokens);
    }
    painter.restore();
}

void drawBadge(QPainter& painter, const QRectF& bounds, const QString& text)
{
    painter.save();
    painter.setFont(fonts(painter.device()).badge);
    painter.setPen(Qt::white);
    painter.drawText(bounds.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

Layout layout(const OverlayModel& model, const QPaintDevice* device)
{
    Layout result;
    const QList<SelectedRegion>& regions = model.regions();
    result.chips.reserve(regions.size());
    result.texts.reserve(regions.size());
    for (int i = 0; i < regions.size(); ++i) {
        OverlayPrices::ChipTexts texts = model.chipTexts(i);
        result.chips.append(model.chipHidden(i) ? QRectF()
                                                : chipRect(regions[i].rect, texts, model.bounds(), device));
        result.texts.append(std::move(texts));
    }
    if (const std::optional<QRectF> rect = model.badgeRect()) {
        result.badgeText = model.badgeText(*rect);
        result.badge = badgeRect(*rect, result.badgeText, model.bounds(), device);
    }
    return result;
}

} // namespace tolvan::OverlayChips
