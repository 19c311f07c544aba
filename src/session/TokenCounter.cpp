#include "session/TokenCounter.h"

#include <algorithm>
#include <cmath>

namespace tolvan::TokenCounter {

namespace {
constexpr double countCap = 4611686018427387904.0; // 2^62: every product of two capped sides stays exact enough

double usable(double side)
{
    return std::isfinite(side) && side > 0 ? side : 0;
}

int longEdgeCap(ModelTier tier)
{
    return tier == ModelTier::highRes ? 2576 : 1568;
}

// Patch counts a tier accepts are those below this number.
double patchLimit(ModelTier tier)
{
    return tier == ModelTier::highRes ? 4785 : 1569;
}

double patchProduct(double w, double h)
{
    return std::max(1.0, std::ceil(w / 28)) * std::max(1.0, std::ceil(h / 28));
}
} // namespace

QSizeF sanitized(QSizeF size)
{
    return {usable(size.width()), usable(size.height())};
}

qint64 saturatedCount(double value)
{
    if (!(value >= 1))
        return 0;
    if (value >= countCap)
        return static_cast<qint64>(countCap);
    return static_cast<qint64>(value);
}

qint64 patchCount(QSizeF size)
{
    size = sanitized(size);
    return saturatedCount(patchProduct(size.width(), size.height()));
}

QSizeF targetSize(QSizeF size, ModelTier tier, std::optional<int> maxLongEdge)
{
    size = sanitized(size);
    const double w = size.width();
    const double h = size.height();
    if (w < 1 || h < 1)
        return size;

    int cap = longEdgeCap(tier);
    if (maxLongEdge && *maxLongEdge < cap)
        cap = std::max(*maxLongEdge, 1);
    const double scale = std::min(cap / std::max(w, h), 1.0);
    const double limit = patchLimit(tier);
    const double width = std::floor(w * scale);
    const double height = std::floor(h * scale);
    if (patchProduct(width, height) < limit)
        return {std::max(width, 1.0), std::max(height, 1.0)};

    double lo = 0.001;
    double hi = scale;
    for (int step = 0; step < 40; ++step) {
        const double mid = (lo + hi) * 0.5;
        if (patchProduct(std::floor(w * mid), std::floor(h * mid)) < limit)
            lo = mid;
        else
            hi = mid;
    }
    return {std::max(std::floor(w * lo), 1.0), std::max(std::floor(h * lo), 1.0)};
}

} // namespace tolvan::TokenCounter
