#include "ui/Spring.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvan {
namespace {

TEST(Spring, SettlesWithinATenthOfAPercentAndOvershootsOnlyWithBounce)
{
    struct Case {
        Spring spring;
        bool overshoots;
    };
    const Case cases[] = {
        {{0.3, 0}, false}, {{0.5, 0}, false}, {{0.42, 0.14}, true}, {{0.35, 0.3}, true}, {{0.2, 2}, true},
        {{0, 0}, false}, // a zero duration still ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spring.duration) + " bounce " + std::to_string(c.spring.bounce));
        const double settle = c.spring.settlingDuration();
        EXPECT_GT(settle, 0);
        EXPECT_LT(settle, 10);
        EXPECT_EQ(c.spring.value(-1), 0);
        EXPECT_EQ(c.spring.value(0), 0);
        EXPECT_EQ(c.spring.value(settle), 1);
        EXPECT_EQ(c.spring.value(settle + 5), 1);
        double peak = 0;
        for (double t = 0; t < settle; t += settle / 2000)
            peak = std::max(peak, c.spring.value(t));
        EXPECT_EQ(peak > 1.0001, c.overshoots) << peak;
        EXPECT_LT(peak, 2);
    }
}

} // namespace
} // namespace tolvan
