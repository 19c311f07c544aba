// The page review's rules over real pictures: the browser's answers, where
// the viewport lies, places in page coordinates, the page picture, the
// overview of what was seen and the shot saved at the end.
#include "page/PageReview.h"
#include "platform/DesktopApps.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"
#include "page/PageService.h"

#include "support/FakeAccessibilityTree.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace tolvan {
namespace {

using Hint = ScriptableBrowser::Hint;

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

bool sameColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
        && std::abs(a.blue() - b.blue()) <= 1;
}

Captured::Region region(const QRectF& global)
{
    Captured::Region r;
    r.globalRect = global;
    r.localRect = global; // the screen lies at the origin
    r.textTokens = 77;
    r.note = QStringLiteral("fix this");
    return r;
}

// A browser review whose viewport is the whole selected window: a screen
// of `width` × `height` points at `scale`, the page's ratio equal to it.
struct Fixture {
    explicit Fixture(double width = 4, double height = 900, double scale = 1,
                     PageReview::Script script = {})
        : review(PageReview::Browser{ScriptableBrowser{"chromium", "Chromium", 1}, std::nullopt, std::move(script)},
                 QRectF(0, 0, width, height), PageReview::Info{20000, width, height, 0, scale},
                 PageReview::Screen{QRectF(0, 0, width, height), QRectF(0, 0, width, height), scale})
        , screen(width, height)
        , scale(scale)
    {
    }
    // A stop at `y` whose frozen screen is one colour, with one place.
    void stop(double y, QColor colour, QList<Captured::Region> places = {region(QRectF(0, 10, 4, 20))})
    {
        review.add(places, y, filled(int(screen.width() * scale), int(screen.height() * scale), colour), screen);
    }
    PageReview review;
    QSizeF screen;
    double scale;
};

TEST(PageReviewTest, TheProbeAnswerIsReadStrictly)
{
    struct Case {
        const char* answer;
        std::optional<PageReview::Info> info;
    };
    const Case cases[] = {
        {R"({"h":9000,"vw":1280,"vh":800,"y":120,"r":1.5})", PageReview::Info{9000, 1280, 800, 120, 1.5}},
        {R"({"h":9000,"vw":1280,"vh":800})", PageReview::Info{9000, 1280, 800, 0, 2}},
        {R"({"vw":1280,"vh":800})", std::nullopt},
        {R"({"h":9000,"vw":0,"vh":800})", std::nullopt},
        {R"({"h":9000,"vw":1280,"vh":-1})", std::nullopt},
        {R"({"h":9000,"vw":1280,"vh":800,"r":0})", std::nullopt},
        {R"({"h":"9000","vw":1280,"vh":800})", std::nullopt},
        {R"({"h":9000,"vw":1280,"vh":800,"y":null})", std::nullopt},
        {"[1,2,3]", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageReview::readInfo(QString::fromUtf8(c.answer)), c.info) << c.answer;
}

TEST(PageReviewTest, TheScrollAnswerIsADecimalNumberAsAWhole)
{
    struct Case {
        const char* answer;
        std::optional<double> y;
    };
    const Case cases[] = {
        {"3000", 3000},    {"1500.5", 1500.5}, {"-12", -12},   {"0", 0},         {" 3000", std::nullopt},
        {"3000px", std::nullopt}, {"", std::nullopt}, {"NaN", std::nullopt}, {"Infinity", std::nullopt},
        {"1e400", std::nullopt}, {"1e3", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageReview::readScroll(QString::fromUtf8(c.answer)), c.y) << c.answer;
}

TEST(PageReviewTest, TheViewportSitsAtTheBottomAndLeftOrRight)
{
    const QRectF window(100, 50, 800, 600);
    struct Case {
        double vw;
        double vh;
        double ratio;
        QRectF viewport;
    };
    const Case cases[] = {
        {400, 200, 2, QRectF(100, 250, 800, 400)},   // as wide as the window
        {398.5, 200, 2, QRectF(100, 250, 797, 400)}, // 3 pt narrower: still at the left edge
        {398, 200, 2, QRectF(104, 250, 796, 400)},   // 4 pt narrower: at the right edge
        {2000, 2000, 0.5, QRectF(100, 50, 800, 600)}, // larger than the window: the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageReview::browserViewport(window, PageReview::Info{9000, c.vw, c.vh, 0, 2}, c.ratio), c.viewport)
            << c.vw;
}

TEST(PageReviewTest, BrowserScrollIsReadInPoints)
{
    // A ratio of 1 on a screen of scale 2: half a point per page pixel.
    QString answer;
    std::optional<Hint> refusal;
    const PageReview::Script script = [&](const QString& text) {
        EXPECT_EQ(text, QStringLiteral("String(scrollY)"));
        return QtFuture::makeReadyFuture(refusal ? ScriptableBrowser::Answer(std::unexpected(*refusal))
                                                 : ScriptableBrowser::Answer(answer));
    };
    PageReview review(PageReview::Browser{ScriptableBrowser{"chromium", "Chromium", 1}, std::nullopt, script},
                      QRectF(0, 0, 800, 600), PageReview::Info{9000, 1600, 1200, 0, 1},
                      PageReview::Screen{QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600), 2});
    EXPECT_EQ(review.pointsPerPixel(), 0.5);
    EXPECT_EQ(review.kind(), QStringLiteral("Chromium · JavaScript"));
    struct Case {
        QString answer;
        std::optional<Hint> refusal;
        std::optional<double> y;
    };
    const Case cases[] = {
        {"3000", std::nullopt, 1500},
        {"NaN", std::nullopt, std::nullopt},
        {"3000", Hint::notAllowed, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        refusal = c.refusal;
        QFuture<std::optional<double>> y = review.scrollY();
        ASSERT_TRUE(test::waitUntil([&] { return y.isFinished(); }));
        EXPECT_EQ(y.result(), c.y) << c.answer.toStdString();
    }
}

TEST(PageReviewTest, ALostScrollAreaIsFoundAgainOnlyInTheSameProcess)
{
    // An editor (pid 50) whose scroll area, 600 points high, is scrolled by
    // 300 (its content starts 300 above it); at scale 1.
    auto tree = std::make_shared<test::FakeAccessibilityTree>();
    const auto desktopOf = [](qint32 pid) {
        WindowSnap::Desktop d;
        WindowList::Window w;
        w.id = 1;
        w.bounds = QRect(100, 100, 800, 700);
        w.pid = pid;
        d.windows = {w};
        d.own = {7, {}};
        d.screens.screens = {{QRect(0, 0, 1920, 1080), 1}};
        return d;
    };
    const auto area = [&](AccessibilityTree::Node window, int contentTop) {
        const AccessibilityTree::Node a = tree->add(window, "scroll pane", QRect(100, 150, 800, 600));
        tree->add(a, "panel", QRect(100, contentTop, 780, 1800));
        return a;
    };
    const AccessibilityTree::Node editor = tree->addApplication(50, "Editor");
    const AccessibilityTree::Node window = tree->add(editor, "frame", QRect(100, 100, 800, 700));
    const AccessibilityTree::Node first = area(window, -150);
    const std::optional<AXScroller> found = AXScroller::find(QRectF(100, 150, 800, 600), tree, desktopOf(50), Platform::shared().desktopApps()).result();
    ASSERT_TRUE(found);

    qint32 windowPid = 50;
    int finds = 0;
    PageReview review(*found, QRectF(100, 120, 800, 700),
                      PageReview::Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), 1});
    EXPECT_EQ(review.viewport(), QRectF(100, 150, 800, 600));
    EXPECT_EQ(review.kind(), QStringLiteral("Editor · AXScrollArea"));
    review.setScrollerFinder([&](QRectF r) {
        ++finds;
        return AXScroller::find(r, tree, desktopOf(windowPid), Platform::shared().desktopApps());
    });
    const auto scrollY = [&] {
        QFuture<std::optional<double>> y = review.scrollY();
        EXPECT_TRUE(test::waitUntil([&] { return y.isFinished(); }));
        return y.isFinished() ? y.result() : std::nullopt;
    };
    EXPECT_EQ(scrollY(), 300.0);
    EXPECT_EQ(finds, 0);

    // The area is replaced (its frame can no longer be read): the new one
    // in the same place and process is taken over.
    tree->element(first).extents.reset();
    area(window, -650);
    EXPECT_EQ(scrollY(), 800.0);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(scrollY(), 800.0);
    EXPECT_EQ(finds, 1);

    // Replaced again, and another process's window now lies there: none.
    const AccessibilityTree::Node other = tree->addApplication(60, "Other");
    const AccessibilityTree::Node otherWindow = tree->add(other, "frame", QRect(100, 100, 800, 700));
    for (const AccessibilityTree::Node child : tree->element(window).children)
        tree->element(child).extents.reset();
    area(otherWindow, -150);
    windowPid = 60;
    EXPECT_EQ(scrollY(), std::nullopt);
}

TEST(PageReviewTest, AStopTurnsItsAreasIntoPlacesOnThePage)
{
    test::LogCapture log;
    // A 1000 × 800 screen at scale 2, the page in the window's lower part.
    const PageReview::Screen screen{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 780), 2};
    PageReview review(PageReview::Browser{ScriptableBrowser{"chromium", "Chromium", 1}, std::nullopt, {}},
                      QRectF(100, 50, 600, 700), PageReview::Info{9000, 600, 500, 0, 2}, screen);
    ASSERT_EQ(review.viewport(), QRectF(100, 250, 600, 500));
    QImage frozen = filled(2000, 1600, Qt::white);
    frozen.setPixelColor(200, 500, Qt::red); // the viewport's top-left pixel
    review.add({region(QRectF(130, 350, 50, 20)), region(QRectF(100, 250, 10, 10))}, 1500, frozen, QSizeF(1000, 800));
    ASSERT_EQ(review.places().size(), 2);
    EXPECT_EQ(review.places()[0].localRect, QRectF(30, 1600, 50, 20));
    EXPECT_EQ(review.places()[1].localRect, QRectF(0, 1500, 10, 10));
    EXPECT_EQ(review.places()[0].textTokens, 0);
    EXPECT_EQ(review.places()[0].note, QStringLiteral("fix this"));
    ASSERT_EQ(review.stops().size(), 1);
    EXPECT_EQ(review.stops()[0].count, 2);
    EXPECT_EQ(review.stops()[0].frame.size(), QSize(1200, 1000));
    EXPECT_EQ(review.stops()[0].frame.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(log.contains(QStringLiteral("page review: stop 1 · 2 area(s) at 1500 pt")));

    // Frozen on another screen: a screen of another width, or of the same
    // width elsewhere on the desktop. Its places count, its view does not.
    Captured::Region elsewhere = region(QRectF(1130, 350, 50, 20));
    elsewhere.localRect = QRectF(130, 350, 50, 20);
    review.add({region(QRectF(130, 350, 50, 20))}, 1800.9, frozen, QSizeF(1280, 800));
    review.add({elsewhere}, 2000, frozen, QSizeF(1000, 800));
    EXPECT_TRUE(review.stops()[1].frame.isNull());
    EXPECT_TRUE(review.stops()[2].frame.isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("page review: stop 2 · 1 area(s) at 1800 pt")));
}

TEST(PageReviewTest, UndoTakesBackExactlyTheLastStop)
{
    Fixture f;
    f.stop(0, Qt::white);
    f.stop(500, Qt::white, {region(QRectF(0, 1, 4, 5)), region(QRectF(0, 2, 4, 5)), region(QRectF(0, 3, 4, 5))});
    ASSERT_EQ(f.review.places().size(), 4);
    EXPECT_TRUE(f.review.undo());
    ASSERT_EQ(f.review.places().size(), 1);
    EXPECT_EQ(f.review.places()[0].localRect.y(), 10);
    EXPECT_TRUE(f.review.undo());
    EXPECT_FALSE(f.review.undo());
    EXPECT_TRUE(f.review.places().isEmpty());
}

TEST(PageReviewTest, ThePagePictureJoinsTheStitchedPageAndTheStops)
{
    // Nothing to build on: no page.
    Fixture empty;
    EXPECT_FALSE(empty.review.page(QImage(), 1));
    EXPECT_FALSE(empty.review.overview(QImage(), 1));
    empty.review.add({region(QRectF(0, 10, 4, 20))}, 0, QImage(), QSizeF(4, 900));
    EXPECT_FALSE(empty.review.page(QImage(), 1));

    // A stitched page as tall as every stop's view is the page, uncopied.
    Fixture covered;
    covered.stop(100, Qt::red);
    const QImage tall = filled(4, 1000, Qt::blue);
    const std::optional<QImage> same = covered.review.page(tall, 1);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->cacheKey(), tall.cacheKey());

    // Captured to 5000 pt, a stop at 8000: the stop's view below grey.
    Fixture f;
    f.stop(8000, Qt::red);
    const std::optional<QImage> page = f.review.page(filled(4, 5000, Qt::blue), 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), QSize(4, 8900));
    EXPECT_EQ(page->pixelColor(0, 4999), QColor(Qt::blue));
    EXPECT_TRUE(sameColour(page->pixelColor(0, 5000), grey(0.08)));
    EXPECT_EQ(page->pixelColor(3, 8000), QColor(Qt::red));

    // Later stops lie over earlier ones; rows past 30,000 are cut off.
    Fixture capped;
    capped.stop(29500, Qt::green);
    capped.stop(29800, Qt::red);
    const std::optional<QImage> cut = capped.review.page(QImage(), 1);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->height(), 30000);
    EXPECT_EQ(cut->pixelColor(0, 29799), QColor(Qt::green));
    EXPECT_EQ(cut->pixelColor(0, 29999), QColor(Qt::red));
    EXPECT_TRUE(sameColour(cut->pixelColor(0, 0), grey(0.08)));
}

TEST(PageReviewTest, StopFramesJoinThePageWithoutASeamAtBrowserZoom)
{
    // A browser at 110 % on a screen of one pixel per point: 360 CSS pixels
    // of view are 396 points, whose top edge at 900 - 396 = 504 arrives as
    // 503.99999…; above it lie the browser's own bars.
    const QRectF window(0, 0, 400, 900);
    const double ratio = 1.1;
    PageReview review(PageReview::Browser{ScriptableBrowser{"chromium", "Chromium", 1}, std::nullopt, {}}, window,
                      PageReview::Info{20000, 364, 360, 0, ratio}, PageReview::Screen{window, window, 1});
    ASSERT_NEAR(review.viewport().top(), 504, 1e-9);
    QImage frozen = filled(400, 900, Qt::red);
    for (int y = 0; y < 504; ++y)
        for (int x = 0; x < 400; ++x)
            frozen.setPixelColor(x, y, Qt::green); // the bars
    // Stops at 0 and at 45 CSS pixels at 140 % (62.99999… points, pixel 63).
    review.add({region(QRectF(10, 600, 40, 40))}, 0, frozen, QSizeF(400, 900));
    review.add({region(QRectF(10, 600, 40, 40))}, 45 * 1.4, frozen, QSizeF(400, 900));
    ASSERT_FALSE(review.stops()[0].frame.isNull());
    EXPECT_EQ(review.stops()[0].frame.height(), 396) << "a row of the bars came along";
    EXPECT_EQ(review.stops()[0].frame.pixelColor(0, 0), QColor(Qt::red));

    // The page from a stitched top of 40 rows and the two stops: the second
    // stop's frame starts at row 63 and ends at 63 + 396.
    const std::optional<QImage> page = review.page(filled(400, 40, Qt::blue), 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->height(), 63 + 396);
    for (int y = 40; y < page->height(); ++y)
        if (page->pixelColor(200, y) != QColor(Qt::red))
            FAIL() << "row " << y << " is not the page's";
}

TEST(PageReviewTest, TheOverviewKeepsTheSeenStretches)
{
    test::LogCapture log;
    // Captured to 5000 pt, a stop at 8000 with a 900-pt viewport.
    Fixture f;
    f.stop(8000, Qt::red, {region(QRectF(0, 100, 4, 20))});
    const std::optional<PageReview::Overview> overview = f.review.overview(filled(4, 5000, Qt::blue), 1);
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->image.height(), 5940);
    EXPECT_EQ(overview->image.pixelColor(0, 4999), QColor(Qt::blue));
    EXPECT_TRUE(sameColour(overview->image.pixelColor(0, 5020), grey(0.32)));
    EXPECT_EQ(overview->image.pixelColor(0, 5040), QColor(Qt::red));
    ASSERT_EQ(overview->places.size(), 1);
    EXPECT_EQ(overview->places[0].localRect, QRectF(0, 5140, 4, 20));
    EXPECT_TRUE(log.contains(QStringLiteral("page review: overview keeps 2 stretch(es) of the page, 5940 of 8900 pt")));

    // All of the page seen: the page itself, places where they were.
    Fixture whole;
    whole.stop(100, Qt::red);
    const QImage page = filled(4, 3000, Qt::blue);
    const std::optional<PageReview::Overview> same = whole.review.overview(page, 1);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->image.cacheKey(), page.cacheKey());
    EXPECT_EQ(same->places[0].localRect, QRectF(0, 110, 4, 20));
}

TEST(PageReviewTest, NearStopsJoinAndFarOnesKeepAGap)
{
    struct Case {
        double second;        // the second stop's offset; views are 900 pt tall
        int height;           // of the overview
        double placeMiddleTo; // where a place in the gap at 1050 pt moves
    };
    const Case cases[] = {
        {1080, 1980, 1050},      // 0.2 viewport apart: one stretch, the whole page
        {1125, 1840, 1050 - 185}, // 0.25 apart: two, 40 pt of grey between
    };
    for (const Case& c : cases) {
        Fixture f;
        f.stop(0, Qt::red);
        f.stop(c.second, Qt::blue, {region(QRectF(0, 1040 - c.second, 4, 20))});
        const std::optional<PageReview::Overview> overview = f.review.overview(QImage(), 1);
        ASSERT_TRUE(overview);
        EXPECT_EQ(overview->image.height(), c.height) << c.second;
        EXPECT_EQ(overview->places[1].localRect.center().y(), c.placeMiddleTo) << c.second;
    }
}

TEST(PageReviewTest, AZeroSizeViewportGivesNoPageAndNoFault)
{
    PageReview review(PageReview::Browser{ScriptableBrowser{"chromium", "Chromium", 1}, std::nullopt, {}},
                      QRectF(10, 10, 0, 0), PageReview::Info{9000, 800, 600, 0, 1},
                      PageReview::Screen{QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600), 1});
    review.add({region(QRectF(10, 10, 0, 0))}, 300, filled(800, 600, Qt::white), QSizeF(800, 600));
    EXPECT_TRUE(review.stops()[0].frame.isNull());
    EXPECT_FALSE(review.overview(QImage(), 1));
}

TEST(PageReviewTest, ThePageShotCropsToTheBandAroundThePlaces)
{
    const auto place = [](double y, double h) { return region(QRectF(0, y, 4, h)); };
    struct Case {
        const char* name;
        double scale;
        QList<Captured::Region> places;
        std::optional<int> rows;  // of the saved picture; none: nothing saved
        QList<double> tops;       // of the kept places
    };
    const Case cases[] = {
        // Close together: half a viewport (450 pt) above and below.
        {"band", 1, {place(4000, 100), place(4500, 50)}, 1450, {450, 950}},
        {"band at scale 2", 2, {place(4000, 100), place(4500, 50)}, 2900, {450, 950}},
        {"band at the top", 1, {place(100, 100)}, 650, {100}},
        {"spread over the page", 1, {place(100, 50), place(9000, 50)}, 10000, {100, 9000}},
        {"under 4 pt left out", 1, {place(5000, 3.5), place(6000, 40)}, 940, {450}},
        {"off the page left out", 1, {place(12000, 40), place(6000, 40)}, 940, {450}},
        {"clipped to the page", 1, {place(9980, 40)}, 470, {450}},
        {"nothing on the page", 1, {place(-100, 50), place(3000, 2)}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const QImage picture = filled(4, int(10000 * c.scale), Qt::white);
        const std::optional<Captured> shot =
            PageService::pageReviewShot(picture, c.places, c.scale, 450, {QStringLiteral("API key")});
        ASSERT_EQ(shot.has_value(), c.rows.has_value()) << c.name;
        if (!shot)
            continue;
        EXPECT_EQ(shot->frozen.height(), *c.rows) << c.name;
        EXPECT_EQ(shot->screenSize, QSizeF(4 / c.scale, *c.rows / c.scale)) << c.name;
        EXPECT_EQ(shot->scale, c.scale);
        EXPECT_FALSE(shot->secretScan);
        EXPECT_EQ(shot->overviewHidden, QStringList{QStringLiteral("API key")});
        QList<double> tops;
        for (const Captured::Region& r : shot->regions)
            tops.append(r.localRect.top());
        EXPECT_EQ(tops, c.tops) << c.name;
    }
}

} // namespace
} // namespace tolvan
