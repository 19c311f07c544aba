// The island view: outline, motions, fades, the mark and what it looks like.
#include "island/NotchShapeView.h"

#include "IslandTestSupport.h"
#include "core/Brand.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace tolvan {
namespace {

using Motion = NotchShapeView::Motion;
using test::StepDriver;

const Notch::Form small{QRectF(490, 0, 20, 24), 10, 0, Notch::Edge::top};
const Notch::Form wide{QRectF(350, 0, 300, 70), 18, 8, Notch::Edge::top};

struct ViewFixture : ::testing::Test {
    StepDriver driver;
    std::unique_ptr<NotchShapeView> view = std::make_unique<NotchShapeView>(new QWidget);
    ViewFixture() { view->resize(1000, 260); }
};

TEST_F(ViewFixture, FirstShapeJumpsAndStillCompletesLaterOnesMove)
{
    int done = 0;
    view->setShape(wide, std::nullopt, Motion::grow, [&] { ++done; });
    EXPECT_FALSE(view->isMoving());
    EXPECT_TRUE(view->shown());
    EXPECT_EQ(view->presentedForm(), wide);
    EXPECT_EQ(done, 0); // after the call returns, not inside it
    driver.step(1);
    EXPECT_EQ(done, 1);

    // From the small form, grow: half-way the body lies between the two,
    // with the target's radius and shoulder.
    view->setShape(wide, small, Motion::grow, [&] { ++done; });
    EXPECT_TRUE(view->isMoving());
    driver.step(80);
    const Notch::Form mid = *view->presentedForm();
    EXPECT_GT(mid.body.width(), small.body.width());
    EXPECT_LT(mid.body.width(), wide.body.width());
    EXPECT_EQ(mid.radius, wide.radius);
    EXPECT_EQ(mid.shoulder, wide.shoulder);
    EXPECT_EQ(done, 1);
    driver.step(int(NotchShapeView::duration(Motion::grow) * 1000) + 20);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(view->isMoving());
    EXPECT_EQ(view->presentedForm(), wide);
    EXPECT_EQ(view->form(), wide);
}

TEST_F(ViewFixture, ANewShapeReplacesARunningOneWhoseCompletionStillRuns)
{
    view->setShape(small);
    int first = 0;
    int second = 0;
    view->setShape(wide, std::nullopt, Motion::grow, [&] { ++first; });
    driver.step(50);
    const double widthThen = view->presentedPath().boundingRect().width();
    // From what is on screen: the new motion starts where the old one was.
    view->setShape(small, std::nullopt, Motion::shrink, [&] { ++second; });
    EXPECT_NEAR(view->presentedPath().boundingRect().width(), widthThen, 0.01);
    driver.step(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    driver.step(320);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(view->presentedForm()->body, small.body);

    // With a start form and no motion: running motions stop, it jumps.
    view->setShape(wide, std::nullopt, Motion::settle);
    driver.step(30);
    view->setShape(small, wide, std::nullopt);
    EXPECT_FALSE(view->isMoving());
    EXPECT_EQ(view->presentedForm()->body, small.body);
}

TEST_F(ViewFixture, OnlyTheNewestFadeActs)
{
    view->setShape(wide);
    view->setContentAlpha(0);
    bool firstThen = false;
    bool secondThen = false;
    view->fadeContent(1, 0.2, 0.12, [&] { firstThen = true; });
    driver.step(50);
    view->fadeContent(0.5, 0.1, 0, [&] { secondThen = true; });
    driver.step(120);
    EXPECT_TRUE(secondThen);
    EXPECT_DOUBLE_EQ(view->contentAlpha(), 0.5);
    driver.step(400); // the first's delay has long passed: it never animated
    EXPECT_FALSE(firstThen);
    EXPECT_DOUBLE_EQ(view->contentAlpha(), 0.5);

    // An uncontested fade reaches its value and calls back.
    bool done = false;
    view->fadeContent(1, 0.18, 0, [&] { done = true; });
    driver.step(100);
    EXPECT_GT(view->contentAlpha(), 0.5);
    EXPECT_LT(view->contentAlpha(), 1);
    driver.step(120);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(view->contentAlpha(), 1);
}

TEST_F(ViewFixture, DotHidesAndShowsAgain)
{
    EXPECT_FALSE(view->dotVisible());
    view->setDot(QPointF(500, 12), NotchShapeView::Mark::news);
    EXPECT_TRUE(view->dotVisible());
    view->setDot(std::nullopt, NotchShapeView::Mark::news);
    EXPECT_FALSE(view->dotVisible());
    view->setDot(QPointF(500, 12), NotchShapeView::Mark::ready, 0.2);
    driver.step(250);
    EXPECT_TRUE(view->dotVisible());
}

// What a person sees: a black island with concave shoulders on the desktop,
// its content clipped to it and the mark on top, over light and dark.
TEST_F(ViewFixture, LooksLikeAnIslandOverLightAndDark)
{
    auto* label = new QLabel(QStringLiteral("Island"));
    view = std::make_unique<NotchShapeView>(label);
    view->resize(1000, 260);
    label->setStyleSheet(QStringLiteral("color: rgb(238,235,250); font-size: 13px;"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, 28, 0, 0);
    view->setShape(wide);
    view->setDot(QPointF(620, 20), NotchShapeView::Mark::ready);
    const struct {
        const char* name;
        QColor desktop;
    } themes[] = {{"shape-light", QColor(236, 236, 236)}, {"shape-dark", QColor(40, 42, 48)}};
    for (const auto& theme : themes) {
        const QImage image = test::renderOver(*view, theme.desktop);
        test::savePicture(image, theme.name);
        // The shoulder and the mark, enlarged for the eye.
        test::savePicture(image.copy(330, 0, 320, 80).scaled(1280, 320), QString::fromLatin1(theme.name) + "-zoom");
        EXPECT_EQ(image.pixelColor(500, 60), QColor(Qt::black)) << theme.name;    // body
        EXPECT_TRUE(test::near(image.pixelColor(348, 1), Qt::black, 8)) << theme.name;     // shoulder meets the edge
        EXPECT_EQ(image.pixelColor(344, 7), theme.desktop) << theme.name;         // concave shoulder
        EXPECT_EQ(image.pixelColor(351, 69), theme.desktop) << theme.name;        // rounded corner
        EXPECT_EQ(image.pixelColor(500, 100), theme.desktop) << theme.name;       // below the island
        EXPECT_TRUE(test::near(image.pixelColor(620, 20), Brand::violet(), 30)) << theme.name;
        EXPECT_TRUE(test::near(image.pixelColor(625, 20), Brand::violet(), 40)) << theme.name;
        // The label's text shows, and nothing of it outside the outline.
        int bright = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 450; x < 550; ++x)
                bright += image.pixelColor(x, y).lightness() > 150 ? 1 : 0;
        EXPECT_GT(bright, 10) << theme.name;
    }
    // Faded out, the content leaves only black.
    view->setContentAlpha(0);
    view->setDot(std::nullopt, NotchShapeView::Mark::ready);
    const QImage empty = test::renderOver(*view, Qt::white);
    for (int x = 450; x < 550; ++x)
        ASSERT_EQ(empty.pixelColor(x, 35), QColor(Qt::black)) << x;
}

// A view that fades as a whole while its content fades inside it (the
// overlay's island over an area, its words changing): every part at the
// product of both, the content in its place inside the outline, and painted
// on screen without a painter warning.
TEST_F(ViewFixture, FadesAsOneWhileItsContentFades)
{
    auto* label = new QLabel(QStringLiteral("Island"));
    view = std::make_unique<NotchShapeView>(label);
    view->setGeometry(0, 0, 1000, 260);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 40px; font-weight: bold;"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, 10, 0, 0);
    view->setShape(wide);
    view->setDot(QPointF(620, 20), NotchShapeView::Mark::blocked);
    view->setViewOpacity(0.5);
    // On screen through the window's own painting, frame after frame.
    view->show();
    ASSERT_TRUE(test::waitUntil([&] { return view->isVisible(); }));
    for (double alpha : {0.2, 0.5, 0.8, 0.6}) {
        view->setContentAlpha(alpha);
        view->repaint();
    }
    EXPECT_DOUBLE_EQ(view->viewOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(view->contentAlpha(), 0.6);

    const QColor desktop(40, 42, 48);
    const QImage image = test::renderOver(*view, desktop);
    test::savePicture(image, QStringLiteral("shape-fading"));
    // The outline: black at half.
    EXPECT_TRUE(test::near(image.pixelColor(370, 60), QColor(20, 21, 24), 3));
    EXPECT_EQ(image.pixelColor(500, 100), desktop);
    // The mark: between the desktop and its own colour.
    const QColor mark = image.pixelColor(620, 20);
    EXPECT_GT(mark.red(), desktop.red() + 40) << mark.name().toStdString();
    EXPECT_LT(mark.red(), Brand::error().red() - 20) << mark.name().toStdString();
    // The words: inside the outline, at less than full white.
    const auto lightPixels = [&](int left, int right) {
        int light = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = left; x < right; ++x) {
                EXPECT_LT(image.pixelColor(x, y).lightness(), 200) << x << "," << y;
                light += image.pixelColor(x, y).lightness() > 60 ? 1 : 0;
            }
        return light;
    };
    EXPECT_GT(lightPixels(420, 580), 100);
    EXPECT_EQ(lightPixels(0, 340), 0);

    // Faded out whole: nothing of it shows.
    view->setViewOpacity(0);
    const QImage gone = test::renderOver(*view, desktop);
    for (const QPoint p : {QPoint(370, 60), QPoint(500, 30), QPoint(620, 20)})
        EXPECT_EQ(gone.pixelColor(p), desktop) << p.x();
}

} // namespace
} // namespace tolvan
