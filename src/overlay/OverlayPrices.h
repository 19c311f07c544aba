#pragma once

#include "capture/SelectionOverlay.h"
#include "session/CaptureContext.h"
#include "session/ImageBudget.h"

#include <QDateTime>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

// What the overlay's chips and totals say an area will cost the agent once
// saved: the image under the budget, the note, the screen text written
// beside it and the fixed session.md text around the image. From sizes and
// texts only; nothing is scaled or encoded for an estimate. Pure functions.
namespace tolvan::OverlayPrices {

// What the estimates depend on besides the area.
struct Inputs {
    ImageBudget budget;
    double pixelScale = 1;  // backing pixels per view point
    bool review = false;    // review mode: sizes only, no token counts
    bool pricesLines = true; // session.md texts count (not in review, not for a chat)
    QDateTime now;          // the sample entry's capture time
};

// The tokens of one area and whether any part is an estimate.
struct Price {
    qint64 tokens = 0;
    bool approximate = false;
    bool operator==(const Price&) const = default;
};

// The rect's size in pixels, each side rounded half away from zero.
QSize pixelSize(const QRectF& rect, double pixelScale);

// The fixed session.md text of the area's image; `number` none when the
// shot has one area. 0 unless session.md texts count.
qint64 serviceTokens(const SelectedRegion& area, std::optional<int> number, const std::optional<CaptureContext>& context,
                     const Inputs& inputs);

// note + image + text + service; `textTokens` is the screen text under the area.
Price price(const SelectedRegion& area, std::optional<int> number, qint64 textTokens,
            const std::optional<CaptureContext>& context, const Inputs& inputs);

// The overview picture of a shot of `count` areas on a view of that size
// with its text; 0 below two areas.
qint64 overviewPrice(qsizetype count, QSizeF view, const Inputs& inputs);

// "N areas · T tokens" ("≈T" when approximate); "N areas" in review mode.
QString areasLine(qsizetype count, qint64 tokens, bool approximate, bool review);

// The total line and the line the island measures its width on: the total
// rounded down to tens plus 5, so a changing count does not move the edges.
struct AreasLines {
    QString shown;
    QString widest;
};
AreasLines areasLines(qsizetype count, qint64 total, bool approximate, bool review);

// A chip's texts: "W×H", and for the active area outside review "≈N tok".
struct ChipTexts {
    QString size;
    std::optional<QString> tokens;
    bool operator==(const ChipTexts&) const = default;
};
QString sizeText(QSize pixels);
QString tokenText(const Price& price);

// The badge of a rect being drawn or a window under the pointer: "W×H · ≈N
// tok" with the image and the screen text only, or "W×H" in review mode.
QString badgeText(const QRectF& rect, qint64 textTokens, const Inputs& inputs);

} // namespace tolvan::OverlayPrices
