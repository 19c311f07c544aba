#pragma once

#include "overlay/OverlayPrices.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPaintDevice;

namespace tolvan {

class OverlayModel;

// The chips above the areas (number, pixel size, tokens of the active one)
// and the size badge of the rect being drawn or the window under the
// pointer: where they go and how they are drawn. View points.
namespace OverlayChips {

inline constexpr double height = 26;
inline constexpr double radius = 13;

// 12 pt semibold / medium for the chip's texts, 12 pt medium fixed-width for
// the badge; digits of every one take the same width, so a number that
// changes does not shake the text after it.
QFont chipFont(const QPaintDevice* device);
QFont chipDimFont(const QPaintDevice* device);
QFont badgeFont(const QPaintDevice* device);

// The chip of an area: 36 above its top-left corner, inside its top edge
// when that would leave less than 4 above it, 4 from the screen's sides.
// When that place would cover any of `keepClear` (the other areas, their
// chips, the tool strip), the first of these that covers none: above its
// top-right corner, below its bottom-left or bottom-right corner, left or
// right of it level with its top, inside its top, inside its bottom;
// inside its top when none is clear.
QRectF chipRect(const QRectF& area, const OverlayPrices::ChipTexts& texts, const QRectF& bounds,
                const QPaintDevice* device, const QList<QRectF>& keepClear = {});
// The badge for a rect, placed like a chip.
QRectF badgeRect(const QRectF& rect, const QString& text, const QRectF& bounds, const QPaintDevice* device,
                 const QList<QRectF>& keepClear = {});

// The chip's content inside its pill: the number disc, the size and the tokens.
void drawChip(QPainter& painter, const QRectF& bounds, int number, const OverlayPrices::ChipTexts& texts, bool active,
              const QColor& accent);
void drawBadge(QPainter& painter, const QRectF& bounds, const QString& text);

// Everything laid out for one frame: a rect per area (empty: no chip) and
// the badge, each clear of the other areas, of one another and of the tool
// strip wherever its area leaves room.
struct Layout {
    QList<QRectF> chips;
    QList<OverlayPrices::ChipTexts> texts;
    std::optional<QRectF> badge;
    QString badgeText;
};
Layout layout(const OverlayModel& model, const QPaintDevice* device);

} // namespace OverlayChips
} // namespace tolvan
