// The picture an image viewer shows, found in drawn screens; and the
// overlay's window click taking it, with its cache.
#include "overlay/OverlayModel.h"
#include "overlay/ViewerContent.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace tolvan {
namespace {

// A viewer's dark window filling the image with a picture in it.
QImage viewer(QSize size, const QRect& picture, QColor background = QColor(20, 20, 20),
              QColor fill = QColor(230, 200, 160))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.fillRect(picture, fill);
    return image;
}

TEST(ViewerContentTest, LuminanceWeighsTheChannels)
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 255));
    const std::optional<QList<float>> lum = ViewerContent::luminance(image, 2, 1);
    ASSERT_TRUE(lum);
    EXPECT_NEAR((*lum)[0], 0.2126f, 1e-5);
    EXPECT_NEAR((*lum)[1], 0.7152f + 0.0722f, 1e-5);
    EXPECT_FALSE(ViewerContent::luminance(QImage(), 2, 2));
    EXPECT_FALSE(ViewerContent::luminance(image, 0, 2));
}

TEST(ViewerContentTest, FindsABrightPictureToThePixel)
{
    const QRect picture(700, 300, 900, 600);
    const QImage image = viewer({1920, 1080}, picture);
    const QRectF window(0, 0, 1920, 1080);
    EXPECT_EQ(ViewerContent::find(image, window, {1000, 500}), QRectF(picture));
    // The pointer a little off the picture still seeds it.
    EXPECT_EQ(ViewerContent::find(image, window, {690, 500}), QRectF(picture));
    // A window offset inside the screen.
    const QImage inset = viewer({1920, 1080}, QRect(500, 400, 300, 250));
    EXPECT_EQ(ViewerContent::find(inset, QRectF(100.5, 80.2, 1500, 900), {600, 500}), QRectF(500, 400, 300, 250));
}

TEST(ViewerContentTest, RefusesWhatIsNoPicture)
{
    const QRectF window(0, 0, 1920, 1080);
    const struct {
        const char* what;
        QImage image;
        QRectF region;
        QPointF point;
    } cases[] = {
        {"window narrower than 200", viewer({1920, 1080}, {50, 50, 100, 100}), QRectF(0, 0, 199, 1080), {100, 100}},
        {"window lower than 200", viewer({1920, 1080}, {50, 50, 100, 100}), QRectF(0, 0, 1920, 199), {100, 100}},
        {"pointer outside the window", viewer({1920, 1080}, {700, 300, 900, 600}), QRectF(0, 0, 500, 500),
         {1000, 500}},
        {"pointer far from the picture", viewer({1920, 1080}, {700, 300, 900, 600}), window, {100, 100}},
        {"darker than the background", viewer({1920, 1080}, {700, 300, 900, 600}, QColor(200, 200, 200), Qt::black),
         window, {1000, 500}},
        {"a speck of 2% or less", viewer({1920, 1080}, {900, 500, 60, 60}), window, {930, 530}},
        {"92% or more of the window", viewer({1920, 1080}, {20, 20, 1880, 1040}), window, {960, 540}},
        {"no picture at all", viewer({1920, 1080}, {}), window, {960, 540}},
        {"no image", QImage(), window, {960, 540}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerContent::find(c.image, c.region, c.point), std::nullopt) << c.what;

    // A soft edge without a step of 0.06 between neighbouring pixels.
    QImage soft(1920, 1080, QImage::Format_RGB32);
    soft.fill(QColor(20, 20, 20));
    QPainter painter(&soft);
    QRadialGradient glow(QPointF(960, 540), 400);
    glow.setColorAt(0, QColor(220, 220, 220));
    glow.setColorAt(1, QColor(20, 20, 20));
    painter.fillRect(soft.rect(), glow);
    painter.end();
    EXPECT_EQ(ViewerContent::find(soft, window, {960, 540}), std::nullopt);
}

TEST(ViewerContentTest, AFourKWindowIsAnalysed)
{
    // Its time is measured by ViewerContentBench.
    const QImage image = viewer({3840, 2160}, {1200, 500, 1600, 1100});
    const std::optional<QRectF> picture = ViewerContent::find(image, QRectF(0, 0, 3840, 2160), {2000, 1000});
    EXPECT_EQ(picture, QRectF(1200, 500, 1600, 1100));
}

// The model's window click over a floating viewer on a 2× screen.
class ViewerClick : public ::testing::Test {
protected:
    ViewerClick() : model(QRectF(0, 0, 960, 540), 2, ImageBudget{}, true)
    {
        model.setWindows({{QRectF(0, 0, 960, 540), "viewer", 3}, {QRectF(0, 0, 960, 540), "editor", 0}});
        model.setFrozen(withPicture);
    }
    const QImage withPicture = viewer({1920, 1080}, {700, 300, 900, 600});
    const QImage blank = viewer({1920, 1080}, {});
    OverlayModel model;
};

TEST_F(ViewerClick, AFloatingViewerGivesItsPictureOnceAndFromTheCache)
{
    test::LogCapture log;
    EXPECT_EQ(model.windowRect({500, 250}), QRectF(350, 150, 450, 300));
    EXPECT_TRUE(log.contains("viewer: picture 450×300 pt found"));
    // Inside the cached picture nothing is analysed: not even a changed screen.
    model.setFrozen(blank);
    EXPECT_EQ(model.windowRect({360, 160}), QRectF(350, 150, 450, 300));
    // Without a frozen screen: none for a new analysis, the cache stays.
    model.setFrozen(QImage());
    EXPECT_EQ(model.viewerPicture(QRectF(0, 0, 960, 540), {100, 100}), std::nullopt);
    EXPECT_EQ(model.windowRect({500, 250}), QRectF(350, 150, 450, 300));
}

TEST_F(ViewerClick, AMissIsRememberedWithin40Points)
{
    // Outside the picture: the window itself, remembered as a miss.
    EXPECT_EQ(model.windowRect({100, 100}), QRectF(0, 0, 960, 540));
    // The picture comes closer than 40 points: no new look.
    EXPECT_EQ(model.viewerPicture(QRectF(0, 0, 960, 540), {120, 125}), std::nullopt);
    EXPECT_EQ(model.windowRect({500, 250}), QRectF(350, 150, 450, 300));
    // A window a fraction of a point different is analysed again.
    model.setFrozen(blank);
    EXPECT_EQ(model.viewerPicture(QRectF(0, 0, 960, 539.5), {500, 250}), std::nullopt);
}

TEST(ViewerClickTest, OnlyLargeFloatingWindowsAreAsked)
{
    const QImage image = viewer({1920, 1080}, {700, 300, 900, 600});
    const struct {
        const char* what;
        WindowSnap::Window window;
        QRectF taken;
    } cases[] = {
        {"normal layer", {QRectF(0, 0, 960, 540), "editor", 0}, QRectF(0, 0, 960, 540)},
        {"below 90% of the view", {QRectF(0, 0, 960, 480), "viewer", 3}, QRectF(0, 0, 960, 480)},
        {"90% of the view", {QRectF(0, 0, 960, 486), "viewer", 3}, QRectF(350, 150, 450, 300)},
    };
    for (const auto& c : cases) {
        OverlayModel model(QRectF(0, 0, 960, 540), 2, ImageBudget{}, true);
        model.setFrozen(image);
        model.setWindows({c.window});
        EXPECT_EQ(model.windowRect({500, 250}), c.taken) << c.what;
    }
}

} // namespace
} // namespace tolvan
