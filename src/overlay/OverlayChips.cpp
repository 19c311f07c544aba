/*
 * Sizes, places and paints the numbered chips that label each selected area, and the size badge of
 * the rect under the pointer. layout walks the model's areas in order. It measures each chip's
 * texts with fonts cached per screen density, and placed finds each chip a spot clear of the other
 * areas, the chips already placed and the tool strip. The badge is placed last, so it keeps clear
 * of every chip. drawChip and drawBadge paint with the same fonts and offsets that chipRect and
 * badgeRect measured, so the measured widths match the drawn text.
 */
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

// A null device is treated as 72 dots per inch, the density at which viewFont makes a point one
// pixel.
int dpiOf(const QPaintDevice* device)
{
    return device ? device->logicalDpiY() : 72;
}

// The fonts and their metrics, made once per screen density.
struct Fonts {
    // -1 matches no real density, so the first call always builds the fonts.
    int dpi = -1;
    QFont chip, dim, badge, number;
    // Optional because QFontMetricsF has no default constructor; the metrics are emplaced together
    // with the fonts, measured against the same device.
    std::optional<QFontMetricsF> chipMetrics, dimMetrics, badgeMetrics;
};

const Fonts& fonts(const QPaintDevice* device)
{
    // One cache per thread, rebuilt whenever a device of another density is asked for, so
    // alternating between two densities rebuilds on every switch.
    static thread_local Fonts made;
    const int dpi = dpiOf(device);
    if (made.dpi != dpi) {
        made.dpi = dpi;
        made.chip = OverlayDrawing::viewFont(12, QFont::DemiBold, device);
        made.dim = OverlayDrawing::viewFont(12, QFont::Medium, device);
        made.number = OverlayDrawing::viewFont(11, QFont::Bold, device);
        // The badge uses the system's fixed-width font at the dim font's size, so its changing
        // digits keep their width.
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

// Kept this far apart from what a chip must not cover.
constexpr double clearance = 2;

// A chip covers something when, grown by the clearance on every side, it touches a non-empty rect;
// empty rects, such as hidden chips' placeholders, never block.
bool covers(const QRectF& chip, const QList<QRectF>& keepClear)
{
    const QRectF grown = chip.adjusted(-clearance, -clearance, clearance, clearance);
    for (const QRectF& r : keepClear)
        if (!r.isEmpty() && grown.intersects(r))
            return true;
    return false;
}

// Every candidate is clamped to 4 from the bounds' sides and uses the header's chip height; the
// first one whose top is at least 4 and that covers nothing wins.
QRectF placed(const QRectF& over, double width, const QRectF& bounds, const QList<QRectF>& keepClear)
{
    const double leftmost = 4, rightmost = bounds.right() - width - 4;
    const auto at = [&](double x, double y) { return QRectF(std::min(std::max(x, leftmost), rightmost), y, width, height); };
    // Above the top-left corner, or inside the top edge at the screen's top.
    double y = over.top() - 36;
    if (y < 4)
        y = over.top() + 8;
    const QRectF usual = at(over.left(), y);
    if (keepClear.isEmpty() || !covers(usual, keepClear))
        return usual;
    // Something else lies there (an area just above, its chip, the tool
    // strip): the first other place beside or inside its own area that
    // covers nothing, so the chip never hides what the user reads.
    const double below = over.bottom() + 10;
    // The places below the area are tried only when a chip there would still end 4 above the
    // bounds' bottom.
    const bool roomBelow = below + height <= bounds.bottom() - 4;
    QList<QRectF> tries{at(over.right() - width, y)};
    if (roomBelow)
        tries << at(over.left(), below) << at(over.right() - width, below);
    // Beside the area, level with its top, where the screen leaves room.
    if (over.left() - 8 - width >= leftmost)
        tries << at(over.left() - 8 - width, std::max(over.top(), 4.0));
    if (over.right() + 8 <= rightmost)
        tries << at(over.right() + 8, std::max(over.top(), 4.0));
    tries << at(over.left(), over.top() + 8) << at(over.right() - width, over.top() + 8)
          << at(over.left(), over.bottom() - 8 - height) << at(over.right() - width, over.bottom() - 8 - height);
    for (const QRectF& place : tries)
        if (place.top() >= 4 && !covers(place, keepClear))
            return place;
    // Nowhere is clear (an area inside another): inside its own top, where
    // it hides only a corner of its own area.
    return at(over.left(), std::max(over.top() + 8, 4.0));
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
                const QPaintDevice* device, const QList<QRectF>& keepClear)
{
    const Fonts& f = fonts(device);
    // 29 is where drawChip starts the size text, after the 18-wide disc at 4, and 10 is room after
    // it; tokens add their advance plus drawChip's 7 gap. Example: size 60 wide and tokens 40 wide
    // give 60 + 39 + 40 + 7 = 146.
    double width = f.chipMetrics->horizontalAdvance(texts.size) + 29 + 10;
    if (texts.tokens)
        width += f.dimMetrics->horizontalAdvance(*texts.tokens) + 7;
    return placed(area, std::ceil(width), bounds, keepClear);
}

QRectF badgeRect(const QRectF& rect, const QString& text, const QRectF& bounds, const QPaintDevice* device,
                 const QList<QRectF>& keepClear)
{
    // 20 is 10 on each side, matching the 10 that drawBadge indents its text.
    return placed(rect, std::ceil(fonts(device).badgeMetrics->horizontalAdvance(text) + 20), bounds, keepClear);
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
        // The tokens take the rest of the chip up to its right edge, never a negative width.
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
    const std::optional<QRectF> strip = model.toolStripRect();
    // texts gets an entry for every area, hidden or not, so chips and texts share the areas'
    // indices.
    result.chips.reserve(regions.size());
    result.texts.reserve(regions.size());
    // Each chip keeps clear of the other areas, the chips placed before it
    // and the tool strip.
    const auto othersThan = [&](const QRectF& own) {
        QList<QRectF> clear;
        for (const SelectedRegion& region : regions)
            if (region.rect != own)
                clear.append(region.rect);
        for (const QRectF& chip : result.chips)
            clear.append(chip);
        if (strip)
            clear.append(*strip);
        return clear;
    };
    for (int i = 0; i < regions.size(); ++i) {
        OverlayPrices::ChipTexts texts = model.chipTexts(i);
        // A hidden chip is stored as an empty rect so later indices still match their areas.
        result.chips.append(model.chipHidden(i)
                                ? QRectF()
                                : chipRect(regions[i].rect, texts, model.bounds(), device, othersThan(regions[i].rect)));
        result.texts.append(std::move(texts));
    }
    if (const std::optional<QRectF> rect = model.badgeRect()) {
        result.badgeText = model.badgeText(*rect);
        result.badge = badgeRect(*rect, result.badgeText, model.bounds(), device, othersThan(*rect));
    }
    return result;
}

} // namespace tolvan::OverlayChips
