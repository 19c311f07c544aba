#pragma once

// A damped spring from 0 to 1, given as a perceptual duration and a bounce:
// the undamped angular frequency is 2π / duration and the damping ratio is
// 1 − bounce (0 bounce: critically damped). The motion lasts until the
// spring stays within 0.1 % of its target, and is pinned to 1 from then on.
namespace tolvan {

struct Spring {
    double duration = 0.5;
    double bounce = 0;

    // Seconds until every later value lies within 0.1 % of 1.
    double settlingDuration() const;
    // The position at `seconds` after the start; 0 before it, 1 from the
    // settling duration on; may overshoot 1 in between.
    double value(double seconds) const;
};

} // namespace tolvan
