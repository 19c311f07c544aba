// The loupe: which pixels it shows, where it sits, when it hides, and what
// it looks like over the real overlay.
#include "SelectionOverlayFixture.h"

#include "overlay/Loupe.h"
#include "overlay/LoupeView.h"

#include <QDir>
#include <QPainter>

using namespace tolvan;
using namespace tolvan::test;

namespace {

TEST(LoupeTest, SamplesThe25PixelsAroundThePointerKeepingTheirPlaceAtEdges)
{
    const QSize image(3840, 2160);
    const struct {
        const char* what;
        QPointF point;
        double scale;
        Loupe::Sample sample;
    } cases[] = {
        {"inside", {100.6, 50.2}, 2, {{201, 100}, QRect(189, 88, 25, 25), QRectF(0, 0, 112, 112)}},
        {"top-left corner", {0, 0}, 2, {{0, 0}, QRect(0, 0, 13, 13), QRectF(12 * 4.48, 12 * 4.48, 13 * 4.48, 13 * 4.48)}},
        {"bottom-right corner", {1919.9, 1079.9}, 2,
         {{3839, 2159}, QRect(3827, 2147, 13, 13), QRectF(0, 0, 13 * 4.48, 13 * 4.48)}},
        {"wholly outside", {2000, 1200}, 2, {{4000, 2400}, std::nullopt, QRectF()}},
        {"1×", {10, 10}, 1, {{10, 10}, QRect(0, 0, 23, 23), QRectF(2 * 4.48, 2 * 4.48, 23 * 4.48, 23 * 4.48)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loupe::sample(c.point, c.scale, image), c.sample) << c.what;
    // On a 2× screen one point is two pixels.
    EXPECT_EQ(Loupe::label(Loupe::sample({11, 5}, 2, image).pixel), QStringLiteral("x 22  y 10"));
    EXPECT_EQ(Loupe::label(Loupe::sample({12, 5}, 2, image).pixel), QStringLiteral("x 24  y 10"));
}

TEST(LoupeTest, SitsBelowRightAndFlipsNearTheEdges)
{
    const QRectF bounds(0, 0, 1920, 1080);
    const struct {
        const char* what;
        QPointF point;
        QPointF at;
    } cases[] = {
        {"open space", {500, 400}, {522, 422}},
        {"near the right edge", {1800, 400}, {1800 - 134, 422}},
        {"just fits on the right", {1920 - 8 - 112 - 22, 400}, {1920 - 8 - 112, 422}},
        {"near the bottom", {500, 1000}, {522, 1000 - 154}},
        {"bottom-right corner", {1915, 1075}, {1915 - 134, 1075 - 154}},
        {"top-left corner", {0, 0}, {22, 22}},
        // Flipped off a narrow view, it is kept 8 from the left and top.
        {"narrow view", {60, 60}, {8, 8}},
    };
    for (const auto& c : cases) {
        const QRectF view = QString(c.what) == "narrow view" ? QRectF(0, 0, 150, 150) : bounds;
        EXPECT_EQ(Loupe::place(c.point, view), c.at) << c.what;
    }
}

TEST(LoupeTest, FlipsToThePointersOtherSideRatherThanCoverAControl)
{
    const QRectF bounds(0, 0, 1920, 1080);
    const QRectF strip(300, 480, 644, 30); // a tool strip below the pointer
    const struct {
        const char* what;
        QPointF point;
        QList<QRectF> clear;
        QPointF at;
    } cases[] = {
        {"the strip below: above the pointer", {500, 400}, {strip}, {522, 400 - 154}},
        {"the strip off to the side: where it was", {500, 400}, {QRectF(700, 400, 644, 30)}, {522, 422}},
        {"a card below and above: left of the pointer", {500, 400}, {QRectF(510, 240, 300, 360)}, {366, 422}},
        {"near the right edge, the strip below: above on the left", {1800, 400}, {QRectF(1200, 480, 700, 30)},
         {1800 - 134, 400 - 154}},
        {"boxed in on every side: as usual", {500, 400}, {QRectF(300, 200, 500, 400)}, {522, 422}},
        {"no room above: as usual", {500, 60}, {QRectF(300, 140, 644, 30)}, {522, 82}},
    };
    for (const auto& c : cases) {
        const QPointF at = Loupe::place(c.point, bounds, c.clear);
        EXPECT_EQ(at, c.at) << c.what;
    }
}

TEST(LoupeTest, HidesWhereItWouldBeInTheWay)
{
    const auto shown = [](Loupe::Situation s) { return !Loupe::hidden(s); };
    Loupe::Situation free;
    free.pointer = QPointF(500, 500);
    EXPECT_TRUE(shown(free));
    Loupe::Situation s = free;
    s.pointer.reset();
    EXPECT_FALSE(shown(s)) << "pointer gone";
    s = free, s.markHeld = true;
    EXPECT_FALSE(shown(s)) << "mark held";
    s = free, s.chipHeld = true;
    EXPECT_FALSE(shown(s)) << "chip held";
    s = free, s.editHeld = EditGrip::Kind::move;
    EXPECT_FALSE(shown(s)) << "moving";
    s = free, s.editHeld = EditGrip::Kind::tip;
    EXPECT_FALSE(shown(s)) << "dragging a tip";
    s = free, s.editHeld = EditGrip::Kind::handle;
    EXPECT_TRUE(shown(s)) << "resizing by a handle";
    s = free, s.controls = {QRectF(512, 450, 200, 100)};
    EXPECT_FALSE(shown(s)) << "12 from a control";
    s = free, s.controls = {QRectF(513, 450, 200, 100)};
    EXPECT_TRUE(shown(s)) << "13 from a control";
    s = free, s.islandOpen = true;
    EXPECT_FALSE(shown(s)) << "island open";
}

class LoupeViewTest : public OverlayFixture {};

TEST_F(LoupeViewTest, FollowsThePointerOverTheOverlayAndLooksRight)
{
    // A frozen screen of coloured bands with one marked pixel to find.
    const QSize size = frozen.size();
    QPainter painter(&frozen);
    for (int x = 0; x < size.width(); x += 40)
        painter.fillRect(QRect(x, 0, 20, size.height()), QColor(40 + (x / 40 * 37) % 200, 90, 160));
    painter.fillRect(QRect(0, 0, 12, 12), QColor(250, 210, 40));
    frozen.setPixelColor(300, 200, Qt::red);
    painter.end();

    QFuture<QList<SelectedRegion>> future = open();
    LoupeView* loupe = view->loupe();
    ASSERT_TRUE(loupe);
    EXPECT_TRUE(loupe->isHidden()) << "hidden until the pointer moves";
    EXPECT_TRUE(loupe->testAttribute(Qt::WA_TransparentForMouseEvents));
    const double scale = view->pixelScale();
    const QPointF pointer(300 / scale + 0.1, 200 / scale + 0.1);
    mouse(view, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(loupe->isHidden());
    EXPECT_EQ(loupe->pos(), QPoint(int(std::lround(pointer.x() + 22)), int(std::lround(pointer.y() + 22))));
    EXPECT_EQ(loupe->current().pixel, QPoint(300, 200));

    QDir().mkpath("/tmp/loupe-png");
    const QImage grabbed = loupe->grab().toImage();
    grabbed.save("/tmp/loupe-png/loupe.png");
    const qreal r = grabbed.devicePixelRatio();
    // The centre pixel fills its 4.48 pt square, unsmoothed.
    EXPECT_EQ(grabbed.pixelColor(int(56 * r), int(56 * r)), QColor(Qt::red));
    EXPECT_NE(grabbed.pixelColor(int(59.5 * r), int(56 * r)), QColor(Qt::red));

    // At the top-left corner the grid's upper-left part stays black.
    mouse(view, QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::NoButton);
    const QImage corner = loupe->grab().toImage();
    corner.save("/tmp/loupe-png/loupe-corner.png");
    EXPECT_EQ(corner.pixelColor(int(20 * corner.devicePixelRatio()), int(20 * corner.devicePixelRatio())),
              QColor(Qt::black));
    EXPECT_EQ(corner.pixelColor(int(70 * corner.devicePixelRatio()), int(70 * corner.devicePixelRatio())),
              QColor(250, 210, 40));
    view->grab().toImage().save("/tmp/loupe-png/overlay.png");

    // Leaving the view hides it; pressing a chip or moving an area's mark
    // is covered by the rules above.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_TRUE(loupe->isHidden());
    overlay->cancel(SelectionOverlay::CloseReason::escape);
    result(future);
}

TEST_F(LoupeViewTest, TheSettingLeavesItOut)
{
    prefs->setShowLoupe(false);
    QFuture<QList<SelectedRegion>> future = open();
    EXPECT_EQ(view->loupe(), nullptr);
    mouse(view, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
    overlay->cancel(SelectionOverlay::CloseReason::escape);
    result(future);
}

} // namespace
