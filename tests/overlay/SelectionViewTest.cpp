// The selection view rendered offscreen: the frozen picture from the first
// frame, the drawn layer over it while the user drags with the button held.
#include "SelectionOverlayFixture.h"

using namespace tolvan;
using namespace tolvan::test;

namespace {

class SelectionViewTest : public OverlayFixture {
protected:
    QImage render() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    int redAt(const QImage& image, QPointF p)
    {
        const qreal r = image.devicePixelRatio();
        return image.pixelColor(int(p.x() * r), int(p.y() * r)).red();
    }
};

} // namespace

TEST_F(SelectionViewTest, ThePictureShowsAtOnceAndOnlyTheDrawnLayerFades)
{
    OverlayTimings slow = quick();
    slow.fade = std::chrono::milliseconds(5000);
    // A picture with a mark of its own, smaller than the screen's pixels:
    // it is scaled once to fill the view.
    frozen = QImage(screen->geometry().size() / 2, QImage::Format_RGB32);
    frozen.fill(QColor(200, 200, 200));
    frozen.setPixelColor(5, 5, QColor(10, 20, 30));
    QFuture<QList<SelectedRegion>> future = open(true, slow);
    QImage first = render();
    EXPECT_EQ(redAt(first, {300, 300}), 200) << "no darkening yet, the picture in full";
    EXPECT_LT(redAt(first, {11, 11}), 100) << "the picture's own pixels";
    ASSERT_LT(view->fade(), 0.5);
    view->fadeIn(0);
    QImage faded = render();
    EXPECT_NEAR(redAt(faded, {300, 300}), 108, 2) << "darkened once the layer is in";
    overlay->cancel(SelectionOverlay::CloseReason::escape);
    result(future);
}

TEST_F(SelectionViewTest, ADragShowsTheRubberBandAndMakesAnArea)
{
    QFuture<QList<SelectedRegion>> future = open();
    mouse(view, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, {250, 200}, Qt::NoButton, Qt::LeftButton);
    QImage during = render();
    EXPECT_EQ(redAt(during, {150, 120}), 200) << "inside the band";
    // (The loupe sits below and right of the pointer.)
    EXPECT_NEAR(redAt(during, {300, 150}), 108, 2) << "outside the band";
    // The band's frame: white brackets near its corners.
    EXPECT_GT(redAt(during, {60, 48}), 200);
    mouse(view, QEvent::MouseButtonRelease, {250, 200}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(view->model().regions().size(), 1);
    QImage after = render();
    EXPECT_EQ(redAt(after, {150, 120}), 200);
    // The active area's handles: a white square on its bottom-right corner.
    EXPECT_EQ(redAt(after, {250, 200}), 255);
    overlay->cancel(SelectionOverlay::CloseReason::escape);
    result(future);
}

TEST_F(SelectionViewTest, KeysReachTheModelAndTabStaysInTheView)
{
    QFuture<QList<SelectedRegion>> future = open();
    drag({20, 20}, {100, 100});
    drag({200, 200}, {300, 300});
    ASSERT_EQ(view->model().active(), 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(view->model().active(), 0) << "Tab chose the next area";
    key(Qt::Key_Backspace);
    EXPECT_EQ(view->model().regions().size(), 2) << "Backspace without Ctrl deletes nothing";
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(view->model().regions().size(), 1);
    key(Qt::Key_Escape);
    EXPECT_TRUE(result(future).isEmpty());
}
