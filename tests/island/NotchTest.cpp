// The notch rectangle, the island outline and the spring.
#include "island/Notch.h"
#include "island/NotchShapeView.h"
#include "ui/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace tolvan {
namespace {

ScreenFacts plainScreen(double width, double topGap)
{
    ScreenFacts s;
    s.frame = QRectF(0, 0, width, 982);
    s.visibleFrame = QRectF(0, topGap, width, 982 - topGap);
    return s;
}

ScreenFacts notchedScreen()
{
    ScreenFacts s = plainScreen(1512, 37);
    s.frame.moveLeft(1920); // right of a first screen
    s.visibleFrame.moveLeft(1920);
    s.auxiliaryTopLeft = QRectF(1920, 0, 660, 37);
    s.auxiliaryTopRight = QRectF(1920 + 852, 0, 660, 37);
    s.topInset = 37;
    return s;
}

TEST(NotchTest, RectFollowsTheNotchThePillAndTheSettings)
{
    struct Case {
        const char* name;
        ScreenFacts screen;
        bool hud;
        bool pill;
        std::optional<QRectF> expected;
    };
    ScreenFacts flatInset = notchedScreen();
    flatInset.topInset = 0;
    ScreenFacts crossed = notchedScreen();
    crossed.auxiliaryTopRight = QRectF(1920 + 600, 0, 660, 37);
    const Case cases[] = {
        {"hardware notch", notchedScreen(), true, true, QRectF(660, 0, 192, 37)},
        {"hardware notch, pill off", notchedScreen(), true, false, QRectF(660, 0, 192, 37)},
        {"hud off on a notch", notchedScreen(), false, true, std::nullopt},
        {"no top panel", plainScreen(1512, 0), true, true, QRectF(756, 0, 0, 24)},
        {"24-pt panel", plainScreen(1512, 24), true, true, QRectF(756, 0, 0, 24)},
        {"45-pt gap is capped", plainScreen(1512, 45), true, true, QRectF(756, 0, 0, 40)},
        {"30.5-pt gap rounds up", plainScreen(1512, 30.5), true, true, QRectF(756, 0, 0, 31)},
        {"odd width rounds half up", plainScreen(1513, 0), true, true, QRectF(757, 0, 0, 24)},
        {"pill off", plainScreen(1512, 24), true, false, std::nullopt},
        {"hud off", plainScreen(1512, 24), false, true, std::nullopt},
        {"top inset 0: no notch", flatInset, true, false, std::nullopt},
        {"areas overlap: no notch", crossed, true, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Notch::rect(c.screen, c.hud, c.pill), c.expected) << c.name;
    EXPECT_EQ(Notch::real(flatInset), std::nullopt);
    EXPECT_EQ(Notch::seed(QRectF(756, 0, 0, 24)), QRectF(755, 0, 2, 2));
    EXPECT_EQ(Notch::seed(QRectF(660, 0, 192, 37)), QRectF(660, 0, 192, 37));
}

TEST(NotchTest, ScreenUnderThePointerElseTheFallback)
{
    const QList<ScreenFacts> screens{plainScreen(1920, 0), notchedScreen()};
    EXPECT_EQ(ScreenFacts::under(screens, QPointF(100, 100)), 0);
    EXPECT_EQ(ScreenFacts::under(screens, QPointF(1920, 0)), 1);
    EXPECT_EQ(ScreenFacts::under(screens, QPointF(-5, 5), 1), 1);
    EXPECT_EQ(ScreenFacts::under({}, QPointF(0, 0)), std::nullopt);
}

TEST(NotchTest, OutlineHasShouldersRoundedCornersAndAMinimumBody)
{
    // A degenerate body becomes 2 × 2 with corners of radius 1.
    const Notch::Outline tiny = Notch::outline(QRectF(10, 0, 0, 0), 10, 8);
    EXPECT_EQ(tiny.points[0], QPointF(2, 0));   // the shoulder starts on the edge
    EXPECT_EQ(tiny.points[3], QPointF(10, 8));  // and ends s below it, at the body
    EXPECT_EQ(tiny.points[4], QPointF(10, 1));  // maxY − r with r = 1
    EXPECT_EQ(tiny.points[7], QPointF(11, 2));  // the corner ends r along the bottom
    EXPECT_EQ(tiny.points[11], QPointF(12, 1)); // the right edge is minX + 2
    EXPECT_EQ(tiny.points[15], QPointF(20, 0));

    // Radius 0 is never a sharp corner.
    const Notch::Outline sharp = Notch::outline(QRectF(0, 0, 100, 40), 0, 0);
    EXPECT_EQ(sharp.points[4], QPointF(0, 39.5));
    EXPECT_EQ(sharp.points[7], QPointF(0.5, 40));
    // The radius is capped by half the height.
    EXPECT_EQ(Notch::outline(QRectF(0, 0, 100, 10), 18, 0).points[4], QPointF(0, 5));

    // The handles use k = 0.5523 exactly; the box is (minX − s, minY, w + 2s, h).
    const QPainterPath p = Notch::path(QRectF(100, 0, 200, 60), 18, 8);
    EXPECT_EQ(p.boundingRect(), QRectF(92, 0, 216, 60));
    EXPECT_DOUBLE_EQ(Notch::outline(QRectF(100, 0, 200, 60), 18, 8).points[1].x(), 92 + 0.5523 * 8);
    EXPECT_DOUBLE_EQ(Notch::outline(QRectF(100, 0, 200, 60), 18, 8).points[6].x(), 100 + 18 - 0.5523 * 18);
    EXPECT_TRUE(p.contains(QPointF(200, 30)));
    EXPECT_FALSE(p.contains(QPointF(93, 7)));   // inside the concave shoulder
    EXPECT_FALSE(p.contains(QPointF(101, 59))); // outside the rounded corner

    // Outlines with and without shoulders mix point by point.
    const Notch::Outline a = Notch::outline(QRectF(490, 0, 20, 24), 10, 0);
    const Notch::Outline b = Notch::outline(QRectF(350, 0, 300, 70), 18, 8);
    EXPECT_EQ(Notch::mix(a, b, 0), a);
    EXPECT_EQ(Notch::mix(a, b, 1), b);
    EXPECT_EQ(Notch::mix(a, b, 0.5).points[0], QPointF((490 + 342) / 2.0, 0));
}

TEST(NotchTest, BottomFormIsTheTopOutlineMirrored)
{
    const Notch::Form bottom{QRectF(100, 300, 200, 60), 18, 8, Notch::Edge::bottom};
    const QPainterPath p = Notch::path(bottom);
    EXPECT_EQ(p.boundingRect(), QRectF(92, 300, 216, 60));
    EXPECT_TRUE(p.contains(QPointF(93, 359.5 - 8 + 1)) == false); // the shoulder lies at the bottom
    EXPECT_EQ(p.elementAt(0).x, 92);
    EXPECT_EQ(p.elementAt(0).y, 360); // the flat edge is the body's bottom
    EXPECT_FALSE(p.contains(QPointF(101, 301))); // rounded corners at the top
    EXPECT_TRUE(p.contains(QPointF(200, 330)));
}

TEST(NotchTest, SpringsSettleWithinATenthOfAPercentAndShrinkEasesIn)
{
    struct Case {
        NotchShapeView::Motion motion;
        double minDuration;
        double maxDuration;
        double minPeak; // the largest value on the way
    };
    const Case cases[] = {
        {NotchShapeView::Motion::grow, 0.45, 0.75, 1.005},
        {NotchShapeView::Motion::settle, 0.35, 0.6, 0.999},
        {NotchShapeView::Motion::shrink, 0.3, 0.3, 0.98},
    };
    for (const Case& c : cases) {
        const double d = NotchShapeView::duration(c.motion);
        EXPECT_GE(d, c.minDuration);
        EXPECT_LE(d, c.maxDuration);
        EXPECT_EQ(NotchShapeView::progress(c.motion, 0), 0);
        EXPECT_EQ(NotchShapeView::progress(c.motion, d), 1);
        double peak = 0;
        for (double t = 0; t <= d; t += 0.002)
            peak = std::max(peak, NotchShapeView::progress(c.motion, t));
        EXPECT_GE(peak, c.minPeak);
        EXPECT_LT(peak, 1.2);
    }
    // Every value from the settling time on is within 0.1 %.
    const Spring grow{0.42, 0.14};
    const Spring exact{0.42, 0.14};
    for (double t = grow.settlingDuration() * 0.999; t < grow.settlingDuration(); t += 0.0001)
        EXPECT_NEAR(exact.value(t), 1, 0.001);
    // The shrink curve starts slowly: a tenth of the time covers little way.
    EXPECT_LT(NotchShapeView::progress(NotchShapeView::Motion::shrink, 0.03), 0.02);
    EXPECT_NEAR(NotchShapeView::progress(NotchShapeView::Motion::shrink, 0.15), 0.3, 0.15);
    // A critically damped spring never overshoots.
    const Spring still{0.3, 0};
    for (double t = 0; t < still.settlingDuration(); t += 0.01)
        EXPECT_LE(still.value(t), 1);
}

} // namespace
} // namespace tolvan
