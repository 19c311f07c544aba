#include "ui/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvan {
namespace {

constexpr double tolerance = 0.001;

double omega(const Spring& s)
{
    return 2 * std::numbers::pi / std::max(s.duration, 1e-3);
}

double zeta(const Spring& s)
{
    return std::clamp(1 - s.bounce, 0.05, 1.0);
}

} // namespace

double Spring::settlingDuration() const
{
    const double w = omega(*this);
    const double z = zeta(*this);
    if (z >= 1) {
        // Critically damped: 1 − (1 + wt)e^{−wt}; its tail is below the
        // tolerance once (1 + wt)e^{−wt} is, found by stepping (monotonic).
        double t = 0;
        while ((1 + w * t) * std::exp(-w * t) > tolerance)
            t += 0.001;
        return t;
    }
    // The envelope of the under-damped motion bounds every later deviation.
    const double envelope = 1 / std::sqrt(1 - z * z);
    return std::log(envelope / tolerance) / (z * w);
}

double Spring::value(double seconds) const
{
    if (!(seconds > 0))
        return 0;
    if (seconds >= settlingDuration())
        return 1;
    const double w = omega(*this);
    const double z = zeta(*this);
    if (z >= 1)
        return 1 - (1 + w * seconds) * std::exp(-w * seconds);
    const double wd = w * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w * seconds) * (std::cos(wd * seconds) + (z * w / wd) * std::sin(wd * seconds));
}

} // namespace tolvan
