// The capture engine against a drawn world: a tall page behind a viewport,
// a browser whose scripts scroll it, and a pointer whose wheel moves it. The
// engine's worker thread, its hops to the main thread and its rules run for
// real; only the desktop is drawn.
#include "page/PageCapture.h"

#include "page/PageWorld.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>

namespace tolvan {
namespace {

using Ending = PageCapture::Ending;
using Way = PageCapture::Way;

using namespace test;

class PageCaptureTest : public ::testing::Test {
protected:
    std::shared_ptr<World> world = std::make_shared<World>();
    QList<int> updates;
    bool closed = false;
    std::function<void()> stopButton;

    PageCapture::Parts parts(bool browser)
    {
        PageCapture::Parts p = worldParts(world, browser);
        p.progress = [this](std::function<void()> onStop) {
            stopButton = onStop;
            auto progress = std::make_unique<FakeProgress>();
            progress->updates = &updates;
            progress->closed = &closed;
            return progress;
        };
        return p;
    }

    std::unique_ptr<PageCapture> make(bool browser)
    {
        const QRectF area(100, 50, world->viewW, world->viewH);
        std::optional<ScriptableBrowser> b;
        if (browser)
            b = ScriptableBrowser{QStringLiteral("chromium"), QStringLiteral("Chromium"), 42};
        return std::make_unique<PageCapture>(area, QRectF(0, 0, 1000, 2000), 1.0, b, parts(browser));
    }

    PageCapture::Outcome finish(QFuture<PageCapture::Outcome> future)
    {
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 20000));
        return future.result();
    }

    PageCapture::Outcome capture(bool browser)
    {
        std::unique_ptr<PageCapture> c = make(browser);
        return finish(c->run());
    }
};

TEST(PageCaptureRules, ScriptsAreExact)
{
    EXPECT_EQ(PageCapture::metricsScript,
              "JSON.stringify({h:Math.max(document.documentElement.scrollHeight,document.body?document.body."
              "scrollHeight:0),vh:innerHeight,vw:innerWidth,y:scrollY,r:devicePixelRatio})");
    EXPECT_EQ(PageCapture::hideScript,
              "(function(){var n=0;document.querySelectorAll('body *').forEach(function(e){var p=getComputedStyle(e)."
              "position;if((p==='fixed'||p==='sticky')&&!e.hasAttribute('data-tolvan-hidden')){e.setAttribute('data-"
              "tolvan-hidden',e.style.visibility||'');e.style.setProperty('visibility','hidden','important');n++}});"
              "return String(n)})()");
    EXPECT_EQ(PageCapture::restoreScript,
              "(function(){var l=document.querySelectorAll('[data-tolvan-hidden]');l.forEach(function(e){e.style."
              "visibility=e.getAttribute('data-tolvan-hidden');e.removeAttribute('data-tolvan-hidden')});return "
              "String(l.length)})()");
    EXPECT_EQ(PageCapture::scrollScript(0), "window.scrollTo({top:0,behavior:'instant'});'ok'");
    EXPECT_EQ(PageCapture::scrollScript(3750.9), "window.scrollTo({top:3750,behavior:'instant'});'ok'");
}

TEST(PageCaptureRules, BrowserTargets)
{
    EXPECT_EQ(PageCapture::browserTargets(5000, 1000), (QList<int>{750, 1500, 2250, 3000, 3750, 4000}));
    EXPECT_TRUE(PageCapture::browserTargets(1001, 1000).isEmpty()); // y = 0 is not below 0
}

TEST(PageCaptureRules, ParkPoint)
{
    const QRectF screen(0, 0, 1000, 800);
    struct Case {
        QRectF area;
        QPointF park;
    } cases[] = {
        {{100, 200, 300, 300}, {250, 194}}, // above the area
        {{100, 0, 300, 300}, {250, 306}},   // touching the top: below it
        {{0, 0, 1000, 800}, {998, 400}},    // the whole screen: right edge, mid height
        {{0, 0, 300, 800}, {306, 400}},     // full height at the left: right of it
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageCapture::parkPoint(c.area, screen), c.park) << c.area.x() << "," << c.area.y();
}

TEST(PageCaptureRules, WheelStep)
{
    const double h = 400;
    // Content moving 2 points per point: the first 0.3 × h, then 0.25 × h.
    EXPECT_EQ(PageCapture::wheelStep(0.3 * h, std::nullopt, 1, 0.5 * h, h), 0.3 * h);
    EXPECT_EQ(PageCapture::wheelStep(0.3 * h, int(2 * 0.3 * h), 1, 0.5 * h, h), 0.25 * h);
    // The same at scale 2: rows are device pixels.
    EXPECT_EQ(PageCapture::wheelStep(0.3 * h, int(4 * 0.3 * h), 2, 0.5 * h, h), 0.25 * h);
    EXPECT_EQ(PageCapture::wheelStep(120, 0, 1, 200, h), 120);       // nothing measured
    EXPECT_EQ(PageCapture::wheelStep(120, 1200, 1, 200, h), 40);     // never below 40
    EXPECT_EQ(PageCapture::wheelStep(120, 1, 1, 200, h), 0.8 * h);   // never above 0.8 × h
}

TEST_F(PageCaptureTest, BrowserWayScrollsByThreeQuartersAndPutsThePageBack)
{
    world->page = drawnPage(48, 5000);
    world->viewH = 1000;
    world->y = 300; // where the user had it
    test::LogCapture log;
    const PageCapture::Outcome outcome = capture(true);
    ASSERT_TRUE(outcome) << outcome.error().caseName().toStdString();
    EXPECT_EQ(outcome->way, Way::browser);
    EXPECT_EQ(outcome->ending, Ending::end);
    EXPECT_EQ(outcome->frames, 7);
    EXPECT_EQ(outcome->image, world->page);
    // 0 to start, the steps, then back to where the user was.
    EXPECT_EQ(world->scrollTargets, (QList<int>{0, 750, 1500, 2250, 3000, 3750, 4000, 300}));
    EXPECT_EQ(world->y, 300);
    EXPECT_FALSE(world->hidden);
    EXPECT_EQ(world->pointer, QPoint(5, 5));
    EXPECT_TRUE(world->wheels.isEmpty());
    EXPECT_EQ(updates, (QList<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(log.contains(QStringLiteral("page: browser, 7 frame(s), 48×5000 px, stopped: end")));
}

TEST_F(PageCaptureTest, APageNotTallerThanItsWindowGoesToTheWheel)
{
    struct Case {
        int height;
        Way way;
    } cases[] = {{420, Way::wheel}, {421, Way::browser}};
    for (const Case& c : cases) {
        world = std::make_shared<World>();
        world->page = drawnPage(48, c.height);
        test::LogCapture log;
        const PageCapture::Outcome outcome = capture(true);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->way, c.way) << c.height;
        if (c.way == Way::wheel) {
            EXPECT_TRUE(log.contains(QStringLiteral("page: browser way unavailable (the page scrolls inside a box)")));
            EXPECT_TRUE(log.contains(QStringLiteral("page: scrolling with the wheel")));
        }
    }
}

TEST_F(PageCaptureTest, LimitsEndTheLoop)
{
    // 40 frames of a page that goes on.
    world->page = drawnPage(48, 8000);
    world->viewH = 200;
    PageCapture::Outcome outcome = capture(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, Ending::limit);
    EXPECT_EQ(outcome->frames, PageCapture::frameLimit);

    // 30,000 rows: the frame that reaches them is the last.
    world = std::make_shared<World>();
    world->page = drawnPage(48, 40000);
    world->viewH = 1200;
    outcome = capture(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, Ending::limit);
    EXPECT_EQ(outcome->frames, 33);
    EXPECT_EQ(outcome->image.height(), 30000);
}

TEST_F(PageCaptureTest, StopDuringTheFirstSettleGivesOneFrameAndThePageBack)
{
    world->page = drawnPage(48, 3000);
    world->y = 700;
    std::unique_ptr<PageCapture> c = make(true);
    QFuture<PageCapture::Outcome> future = c->run();
    ASSERT_TRUE(stopButton);
    test::LogCapture log;
    stopButton(); // the progress's Stop, before the first frame is in
    const PageCapture::Outcome outcome = finish(future);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, Ending::stopped);
    EXPECT_EQ(outcome->frames, 1);
    EXPECT_EQ(world->y, 700);
    EXPECT_FALSE(world->hidden);
    EXPECT_TRUE(log.contains(QStringLiteral("page: stop requested")));
}

TEST_F(PageCaptureTest, WheelStepsAdaptToHowFarTheContentMoves)
{
    world->page = drawnPage(48, 3000);
    world->viewH = 400;
    world->wheelRatio = 2;
    world->y = 500;
    test::LogCapture log;
    const PageCapture::Outcome outcome = capture(false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->way, Way::wheel);
    EXPECT_EQ(outcome->ending, Ending::end);
    EXPECT_EQ(outcome->image, world->page);
    QList<double> down;
    for (double d : world->wheels) {
        if (d > 0)
            EXPECT_EQ(d, 1200); // toward the top: 3 × the height
        else
            down.append(d);
    }
    ASSERT_GE(down.size(), 3);
    EXPECT_EQ(down[0], -120); // 0.3 × 400
    EXPECT_EQ(down[1], -100); // 0.5 × 400 ÷ 2
    // Parked above the area after every wheel event, back at the end.
    EXPECT_GE(world->moves.size(), world->wheels.size());
    EXPECT_EQ(world->moves.last(), QPoint(124, 44));
    EXPECT_EQ(world->pointer, QPoint(5, 5));
    EXPECT_TRUE(log.contains(QStringLiteral("page: wheel, %1 frame(s), 48×3000 px, stopped: end").arg(outcome->frames)));
}

TEST_F(PageCaptureTest, AWheelStepShownLateIsNoEndOfThePage)
{
    // The scroll bar's thumb moves at once; the content follows only after
    // a few more grabs, when the first settled frame has shown the thumb alone.
    world->page = drawnPage(48, 1500);
    world->lateGrabs = 6;
    test::LogCapture log;
    const PageCapture::Outcome outcome = capture(false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ending, Ending::end);
    ASSERT_EQ(outcome->image.size(), QSize(48, 1500));
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 40; ++x)
            if (outcome->image.pixel(x, y) != world->page.pixel(x, y))
                FAIL() << "pixel " << x << "," << y;
    EXPECT_TRUE(log.contains(QStringLiteral("page: wheel, %1 frame(s), 48×1500 px, stopped: end").arg(outcome->frames)));
}

TEST_F(PageCaptureTest, TheBrowserQuestionDecides)
{
    for (const bool goOn : {false, true}) {
        world = std::make_shared<World>();
        world->page = drawnPage(48, 1200);
        world->refuse = Hint::notAllowed;
        test::LogCapture log;
        std::unique_ptr<PageCapture> c = make(true);
        int asked = 0;
        c->askToContinue = [&](const ScriptableBrowser& b, Hint hint) {
            ++asked;
            EXPECT_EQ(b.name, "Chromium");
            EXPECT_EQ(hint, Hint::notAllowed);
            return QtFuture::makeReadyFuture(goOn);
        };
        const PageCapture::Outcome outcome = finish(c->run());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(log.contains(QStringLiteral("page: browser way unavailable (no debugging port)")));
        if (goOn) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->way, Way::wheel);
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().kind, PageCapture::Error::Kind::cancelled);
            EXPECT_TRUE(world->wheels.isEmpty());
        }
        EXPECT_EQ(world->pointer, QPoint(5, 5));
    }
}

TEST_F(PageCaptureTest, BadBrowsersFallBackOrEndCleanly)
{
    // Junk metrics, a refused script: the wheel, without asking.
    for (const QString& junk : {QStringLiteral("nonsense"), QStringLiteral("{\"h\":\"5000\",\"vh\":1000}"),
                                QStringLiteral("{\"h\":5000}"), QStringLiteral("{\"h\":5000,\"vh\":0}"),
                                QStringLiteral("[1,2]")}) {
        world = std::make_shared<World>();
        world->page = drawnPage(48, 1200);
        world->metrics = junk;
        const PageCapture::Outcome outcome = capture(true);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->way, Way::wheel) << junk.toStdString();
    }
    // A page ignoring the scrolls: one frame, ended.
    world = std::make_shared<World>();
    world->page = drawnPage(48, 2000);
    world->ignoresScroll = true;
    PageCapture::Outcome outcome = capture(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->way, Way::browser);
    EXPECT_EQ(outcome->ending, Ending::end);
    EXPECT_EQ(outcome->frames, 1);
    // The browser closes after two frames: what was taken is kept.
    world = std::make_shared<World>();
    world->page = drawnPage(48, 3000);
    world->scriptsUntilGone = 5; // metrics, scroll to 0, hide, first step, second step
    outcome = capture(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->way, Way::browser);
    EXPECT_EQ(outcome->ending, Ending::end);
    EXPECT_EQ(outcome->frames, 3);
    EXPECT_EQ(outcome->image, world->page.copy(0, 0, 48, 1000));
}

TEST_F(PageCaptureTest, ALostStitchEarlyLaysFramesOutByScrollPosition)
{
    world->page = drawnPage(48, 1500);
    world->noiseAtFirstStep = true;
    test::LogCapture log;
    const PageCapture::Outcome outcome = capture(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->way, Way::browser);
    EXPECT_EQ(outcome->ending, Ending::end);
    EXPECT_EQ(outcome->image, world->page);
    EXPECT_TRUE(log.contains(QStringLiteral("page: the stitch gave up; laying frames out by scroll position")));
    EXPECT_TRUE(log.contains(QStringLiteral("page: browser by position, %1 frame(s), 48×1500 px, stopped: end")
                                 .arg(outcome->frames)));
    // 0, the lost step, then 0 again and 0.85 viewports at a time.
    EXPECT_EQ(world->scrollTargets.mid(0, 5), (QList<int>{0, 300, 0, 340, 680}));
    EXPECT_FALSE(world->hidden);
}

TEST_F(PageCaptureTest, DestroyedWhileWaitingEndsWithoutWheelAndRestoresThePage)
{
    world->page = drawnPage(48, 3000);
    world->y = 250;
    PageCapture::Parts p = parts(true);
    p.waits.moveFor = std::chrono::milliseconds(5000);
    std::shared_ptr<World> w = world;
    std::unique_ptr<PageCapture> c = std::make_unique<PageCapture>(
        QRectF(100, 50, 48, 400), QRectF(0, 0, 1000, 2000), 1.0,
        ScriptableBrowser{QStringLiteral("chromium"), QStringLiteral("Chromium"), 42}, p);
    {
        std::lock_guard lock(world->mutex);
        world->ignoresScroll = false;
    }
    QFuture<PageCapture::Outcome> future = c->run();
    // Wait until the first step was scrolled, then make the page stand still
    // so that the engine waits for a move that never comes.
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(world->mutex);
        if (world->scrollTargets.size() >= 2)
            world->ignoresScroll = true;
        return world->scrollTargets.size() >= 2;
    }));
    QElapsedTimer timer;
    timer.start();
    c.reset();
    EXPECT_LT(timer.elapsed(), 1000);
    std::lock_guard lock(world->mutex);
    EXPECT_TRUE(world->wheels.isEmpty());
    EXPECT_EQ(world->scripts.last(), PageCapture::scrollScript(250));
    EXPECT_EQ(world->scripts[world->scripts.size() - 2], PageCapture::restoreScript);
}

} // namespace
} // namespace tolvan
