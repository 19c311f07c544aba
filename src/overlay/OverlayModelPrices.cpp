/*
 * OverlayModel turns its own state into the inputs of the pure OverlayPrices functions and formats
 * what the chips, the size badge and the total line show. priceInputs bundles the budget, pixel
 * scale, options and opening time, and each estimate is built from it. context looks up the app
 * and window behind an area and caches the answer per region id, so repeated repaints do not
 * repeat the lookup. price feeds one area into OverlayPrices::price, and areasLines sums every
 * area plus the overview picture into the total line.
 */
#include "overlay/OverlayModel.h"

#include <cmath>

// The prices of the overlay model: what the chips, the size badge and the
// total line say.
namespace tolvan {

void OverlayModel::setContextLookup(ContextLookup lookup)
{
    m_contextLookup = std::move(lookup);
    // Cached contexts came from the previous lookup, so they are dropped and the new lookup is
    // asked again on demand.
    m_contexts.clear();
}

OverlayPrices::Inputs OverlayModel::priceInputs() const
{
    OverlayPrices::Inputs inputs;
    inputs.budget = m_budget;
    inputs.pixelScale = m_pixelScale;
    inputs.review = m_options.review;
    inputs.pricesLines = m_options.pricesLines();
    // The opening time, not the clock, so every estimate made while the overlay is open uses one
    // capture time.
    inputs.now = m_openedAt;
    return inputs;
}

std::optional<CaptureContext> OverlayModel::context(int index) const
{
    if (!validRegion(index) || !m_contextLookup)
        return std::nullopt;
    const SelectedRegion& area = m_regions[index];
    // The cache keeps the rect the lookup was made for. The cached answer is reused while the
    // area's centre has moved less than 24 view units: a move of (10, 20) is about 22.4 and reuses
    // it, while (20, 20) is about 28.3 and looks up again.
    const auto cached = m_contexts.constFind(area.id);
    if (cached != m_contexts.cend()) {
        const QPointF moved = cached->first.center() - area.rect.center();
        if (std::hypot(moved.x(), moved.y()) < 24)
            return cached->second;
    }
    // A lookup that finds nothing is cached as well, so a miss is not retried until the area moves
    // or the lookup is replaced.
    const std::optional<CaptureContext> found = m_contextLookup(area.rect);
    m_contexts.insert(area.id, {area.rect, found});
    return found;
}

OverlayPrices::Price OverlayModel::price(int index) const
{
    if (!validRegion(index))
        return {};
    // Areas are numbered from 1 only when the shot has several; a single area gets no number.
    const std::optional<int> number = m_regions.size() > 1 ? std::optional(index + 1) : std::nullopt;
    const SelectedRegion& area = m_regions[index];
    return OverlayPrices::price(area, number, textTokens(area.rect), context(index), priceInputs());
}

OverlayPrices::AreasLines OverlayModel::areasLines() const
{
    const OverlayPrices::Inputs inputs = priceInputs();
    if (m_options.review)
        return OverlayPrices::areasLines(m_regions.size(), 0, false, true);
    // The total starts with the overview picture, which costs 0 below two areas.
    qint64 total = OverlayPrices::overviewPrice(m_regions.size(), m_bounds.size(), inputs);
    bool approximate = m_budget.isApproximate();
    for (int i = 0; i < m_regions.size(); ++i) {
        const OverlayPrices::Price one = price(i);
        total += one.tokens;
        // The budget alone makes a price approximate; any other estimate
        // (a note, screen text, session.md text) too.
        approximate = approximate || one.approximate;
    }
    return OverlayPrices::areasLines(m_regions.size(), total, approximate, false);
}

OverlayPrices::ChipTexts OverlayModel::chipTexts(int index) const
{
    OverlayPrices::ChipTexts texts;
    if (!validRegion(index))
        return texts;
    texts.size = OverlayPrices::sizeText(OverlayPrices::pixelSize(m_regions[index].rect, m_pixelScale));
    // Only the active area shows a token count; every other chip shows its size alone.
    if (m_active == index && !m_options.review)
        texts.tokens = OverlayPrices::tokenText(price(index));
    return texts;
}

bool OverlayModel::chipHidden(int index) const
{
    const std::optional<QRectF> band = areaDragRect();
    // The exact rect being dragged hides its chip, because the badge shows that rect instead.
    return band && validRegion(index) && m_regions[index].rect == *band;
}

std::optional<QRectF> OverlayModel::badgeRect() const
{
    // The drag band wins; with no press the badge follows the hovered window, and during a press
    // without a band there is no badge.
    if (const std::optional<QRectF> band = areaDragRect())
        return band;
    if (!m_press)
        return m_hoverWindow;
    return std::nullopt;
}

QString OverlayModel::badgeText(const QRectF& rect) const
{
    return OverlayPrices::badgeText(rect, textTokens(rect), priceInputs());
}

} // namespace tolvan
