// Whole-page capture of a real Chromium window on the test desktop: a page
// the test serves on the loopback, ten screens of 40-pixel bands of unique
// colours under a fixed header, with a sticky box. Taken by script when the
// browser has a debugging port, with the wheel when it has none.
#include "page/PageCapture.h"
#include "support/CaptureDesktop.h"
#include "page/PageService.h"

#include "overlay/PageWindows.h"

#include "capture/ScreenshotService.h"
#include "capture/SelectionOverlay.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/PointerControl.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "session/Session.h"
#include "support/HeadedChromium.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPromise>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace tolvan {
namespace {

using test::waitUntil;

constexpr int bands = 200;
constexpr int band = 40;
const QColor header(204, 0, 0);
const QColor sticky(0, 170, 0);
// The page's app window, with room for the ten screens' viewport.
const QSize windowSize(1280, 800);

QColor bandColour(int i)
{
    return QColor((i * 37) % 256, (i * 91) % 256, (i * 53 + 100) % 256);
}

QByteArray pageHtml()
{
    QByteArray html = "<!doctype html><html><head><title>Bands</title><style>body{margin:0}"
                      "header{position:fixed;top:0;left:0;right:0;height:50px;background:rgb(204,0,0);z-index:2}"
                      ".sticky{position:sticky;top:60px;height:30px;width:100px;margin-left:auto;"
                      "background:rgb(0,170,0);z-index:1}"
                      "div.b{height:40px}</style></head><body><header></header><div class=sticky></div>";
    for (int i = 0; i < bands; ++i) {
        const QColor c = bandColour(i);
        html += QStringLiteral("<div class=b style=\"background:rgb(%1,%2,%3)\"></div>")
                    .arg(c.red())
                    .arg(c.green())
                    .arg(c.blue())
                    .toUtf8();
    }
    return html + "</body></html>";
}

// `count` bands of the same look under the same header, drawn in a fixed
// layer that follows the scroll position only `lateMs` after the page last
// scrolled: the scroll bar's thumb moves at once, the content is repainted
// late, as on a page that redraws itself after every scroll.
QByteArray latePageHtml(int count, int lateMs)
{
    QByteArray html = "<!doctype html><html><head><title>Bands</title><style>body{margin:0}"
                      "#view{position:fixed;top:0;left:0;right:0;bottom:0;overflow:hidden}"
                      "header{position:absolute;top:0;left:0;right:0;height:50px;background:rgb(204,0,0);z-index:2}"
                      "#strip{padding-top:30px}div.b{height:40px}</style></head><body>";
    html += QStringLiteral("<div style=\"height:%1px\"></div><div id=view><header></header><div id=strip>")
                .arg(30 + count * band)
                .toUtf8();
    for (int i = 0; i < count; ++i) {
        const QColor c = bandColour(i);
        html += QStringLiteral("<div class=b style=\"background:rgb(%1,%2,%3)\"></div>")
                    .arg(c.red())
                    .arg(c.green())
                    .arg(c.blue())
                    .toUtf8();
    }
    html += QStringLiteral("</div></div><script>var t=0;addEventListener('scroll',function(){clearTimeout(t);"
                           "t=setTimeout(function(){document.getElementById('strip').style.transform="
                           "'translateY('+(-scrollY)+'px)'},%1)})</script>")
                .arg(lateMs)
                .toUtf8();
    return html + "</body></html>";
}

// What a pixel of the page's middle column shows: a band, the header, or
// nothing known (-2).
int classify(QColor c)
{
    const auto near = [&](QColor o) {
        return std::abs(c.red() - o.red()) + std::abs(c.green() - o.green()) + std::abs(c.blue() - o.blue()) <= 9;
    };
    if (near(header))
        return -1;
    for (int i = 0; i < bands; ++i)
        if (near(bandColour(i)))
            return i;
    return -2;
}

struct Run {
    int what = -2;
    int rows = 0;
};

QList<Run> middleColumn(const QImage& page)
{
    QList<Run> runs;
    const int x = page.width() / 2;
    for (int y = 0; y < page.height(); ++y) {
        const int what = classify(page.pixelColor(x, y));
        if (!runs.isEmpty() && runs.last().what == what)
            ++runs.last().rows;
        else
            runs.append({what, 1});
    }
    return runs;
}

// Every band of `count` once, in order, the header once at the top; seams
// may leave a row or two of blend between neighbours.
void expectWholePage(const QImage& page, int count = bands)
{
    QList<Run> runs;
    for (const Run& r : middleColumn(page))
        if (r.what != -2 || r.rows > 2)
            runs.append(r);
    ASSERT_FALSE(runs.isEmpty());
    if (runs.first().what != -1) {
        int y = 0;
        for (const Run& r : middleColumn(page).mid(0, 6)) {
            const QColor c = page.pixelColor(page.width() / 2, y);
            std::cout << "run " << r.what << " × " << r.rows << " rgb " << c.red() << "," << c.green() << ","
                      << c.blue() << "\n";
            y += r.rows;
        }
    }
    EXPECT_EQ(runs.first().what, -1) << "the header at the top";
    QList<int> seen;
    for (const Run& r : runs.mid(1)) {
        ASSERT_GE(r.what, 0) << "something else than a band, " << r.rows << " rows";
        seen.append(r.what);
    }
    ASSERT_FALSE(seen.isEmpty());
    // The header covers the top of band 0 (the sticky box's room pushes
    // the bands 30 down).
    EXPECT_EQ(seen.first(), 0);
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1] + 1) << "after band " << seen[i - 1];
    EXPECT_EQ(seen.last(), count - 1);
    for (qsizetype i = 1; i + 1 < runs.size(); ++i) {
        if (runs[i].what > 0) {
            EXPECT_NEAR(runs[i].rows, band, 3) << "band " << runs[i].what;
        }
    }
}

// The page's viewport in the browser's window once the page is drawn, as a
// user would choose it: the window's client area below Chromium's own
// frame, found by the header's red.
std::optional<QRect> viewport(test::HeadedChromium& chromium)
{
    const std::optional<QRect> client = chromium.window();
    if (!client)
        return std::nullopt;
    std::optional<QRect> found;
    const std::unique_ptr<ScreenGrabber> grabber = Platform::shared().screenGrabber();
    waitUntil(
        [&] {
            const auto image = grabber->grab(*client);
            if (!image)
                return false;
            const int x = image->width() / 2;
            for (int y = 0; y < 200; ++y) {
                if (classify(image->pixelColor(x, y)) != -1)
                    continue;
                int left = x;
                while (left > 0 && classify(image->pixelColor(left - 1, y)) == -1)
                    --left;
                // The viewport holds the scroll bar beside the header.
                found = QRect(client->x() + left, client->y() + y, client->width() - left, client->height() - y);
                return true;
            }
            return false;
        },
        15000);
    return found;
}

void savePicture(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral("/tmp/page-png"));
    image.save(QStringLiteral("/tmp/page-png/desktop-%1.png").arg(name));
}

// An overlay that chooses the given area as soon as the event loop runs.
class ChoosingOverlay : public SelectionOverlay {
public:
    explicit ChoosingOverlay(QRectF area)
        : m_area(area)
    {
    }
    QFuture<QList<SelectedRegion>> run(QScreen*, const QImage&, const ImageBudget&, bool, DictationController*,
                                       std::optional<QFuture<QList<TextTokens::FrameWord>>>) override
    {
        m_promise.start();
        QTimer::singleShot(0, [this] {
            SelectedRegion region;
            region.rect = m_area;
            m_promise.addResult(QList<SelectedRegion>{region});
            m_promise.finish();
        });
        return m_promise.future();
    }
    void cancel(CloseReason) override {}
    void toggleMicrophone() override {}

private:
    QRectF m_area;
    QPromise<QList<SelectedRegion>> m_promise;
};

// The desktop's progress display, counting the frames it is told of.
class CountingProgress final : public PageCapture::Progress {
public:
    CountingProgress(std::unique_ptr<PageCapture::Progress> shown, std::shared_ptr<int> frames)
        : m_shown(std::move(shown))
        , m_frames(std::move(frames))
    {
    }
    void update(int frames) override
    {
        *m_frames = std::max(*m_frames, frames);
        m_shown->update(frames);
    }
    void setShown(bool shown) override { m_shown->setShown(shown); }
    std::optional<QPointF> parkSpot() const override { return m_shown->parkSpot(); }
    void close() override { m_shown->close(); }

private:
    std::unique_ptr<PageCapture::Progress> m_shown;
    std::shared_ptr<int> m_frames;
};

class PageCaptureDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "needs the desktop session";
        server.answer(200, pageHtml(), "Content-Type: text/html\r\n");
    }

    // The engine on the desktop's parts, over the browser's page window.
    PageCapture::Outcome capture(test::HeadedChromium& chromium, const QRect& area, bool browser,
                                 std::function<QFuture<bool>(const ScriptableBrowser&, ScriptableBrowser::Hint)> ask,
                                 qint64* ms = nullptr, std::function<void(PageCapture&)> during = {})
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        std::optional<ScriptableBrowser> b;
        if (browser)
            b = ScriptableBrowser{"chromium", "Chromium", chromium.pid()};
        PageCapture::Parts parts = PageService::desktopParts(Platform::shared(), screen, QRectF(area), b, QStringLiteral("Bands"), false, pageProgressMaker());
        if (browser && !ask)
            parts.script = chromium.script();
        PageCapture c(QRectF(area), QRectF(screen->geometry()), screen->devicePixelRatio(), b, parts);
        c.windowTitle = QStringLiteral("Bands");
        c.askToContinue = ask;
        QElapsedTimer timer;
        timer.start();
        QFuture<PageCapture::Outcome> future = c.run();
        if (during)
            during(c);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
        if (ms)
            *ms = timer.elapsed();
        return future.result();
    }

    test::LoopbackServer server;
};

TEST_F(PageCaptureDesktopTest, BrowserWayTakesEveryBandOnceAndPutsThePageBack)
{
    test::HeadedChromium chromium(server.url("/bands"), QStringLiteral("Bands"), windowSize, true);
    const std::optional<QRect> area = viewport(chromium);
    ASSERT_TRUE(area);
    ASSERT_TRUE(waitUntil([&] { return chromium.run("document.readyState") == "complete"; }, 15000));
    (void)chromium.run("window.scrollTo(0,640);'ok'");
    const std::unique_ptr<PointerControl> pointer = Platform::shared().pointerControl();
    ASSERT_TRUE(pointer->warp(QPoint(600, 900)));

    test::LogCapture log;
    qint64 ms = 0;
    const PageCapture::Outcome outcome = capture(chromium, *area, true, {}, &ms);
    ASSERT_TRUE(outcome) << outcome.error().caseName().toStdString();
    EXPECT_EQ(outcome->way, PageCapture::Way::browser);
    EXPECT_EQ(outcome->ending, PageCapture::Ending::end);
    EXPECT_EQ(outcome->image.width(), area->width());
    EXPECT_GE(outcome->frames, 10);
    EXPECT_NEAR(outcome->image.height(), bands * band + 30, 4);
    savePicture(outcome->image, "browser");
    expectWholePage(outcome->image);
    std::cout << "browser way: " << outcome->frames << " frames, " << ms << " ms\n";

    // The page as the user had it; the pointer too.
    EXPECT_EQ(chromium.run("String(scrollY)"), "640");
    EXPECT_EQ(chromium.run("String(document.querySelectorAll('[data-tolvan-hidden]').length)"), "0");
    EXPECT_EQ(chromium.run("document.querySelector('header').style.visibility"), "");
    EXPECT_EQ(pointer->position(), QPoint(600, 900));
    EXPECT_FALSE(log.contains(QStringLiteral("page: scrolling with the wheel")));
    // Joined by the stitch, not laid out by scroll position.
    EXPECT_FALSE(log.contains(QStringLiteral("page: the stitch gave up; laying frames out by scroll position")));
}

TEST_F(PageCaptureDesktopTest, WithoutAPortTheQuestionLeadsToTheWheel)
{
    test::HeadedChromium chromium(server.url("/bands"), QStringLiteral("Bands"), windowSize, false);
    const std::optional<QRect> area = viewport(chromium);
    ASSERT_TRUE(area);
    test::LogCapture log;
    int asked = 0;
    qint64 ms = 0;
    const PageCapture::Outcome outcome = capture(
        chromium, *area, true,
        [&](const ScriptableBrowser&, ScriptableBrowser::Hint hint) {
            ++asked;
            EXPECT_EQ(hint, ScriptableBrowser::Hint::notAllowed);
            return QtFuture::makeReadyFuture(true);
        },
        &ms);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(outcome) << outcome.error().caseName().toStdString();
    EXPECT_EQ(outcome->way, PageCapture::Way::wheel);
    EXPECT_EQ(outcome->ending, PageCapture::Ending::end);
    savePicture(outcome->image, "wheel");
    expectWholePage(outcome->image);
    std::cout << "wheel way: " << outcome->frames << " frames, " << ms << " ms\n";
    EXPECT_TRUE(log.contains(QStringLiteral("page: browser way unavailable (no debugging port)")));
    EXPECT_TRUE(log.contains(QStringLiteral("page: scrolling with the wheel")));
}

TEST_F(PageCaptureDesktopTest, TheScrollBarThumbShowsOnceOnAPageOfText)
{
    // Ten screens of text under the red header, beside the browser's own
    // scroll bar: whole rows find every shift, while the thumb slides down.
    QByteArray html = "<!doctype html><html><head><title>Bands</title><style>body{margin:0;padding-top:60px;"
                      "font:16px sans-serif}header{position:fixed;top:0;left:0;right:0;height:50px;"
                      "background:rgb(204,0,0)}p{margin:0 24px;height:40px}</style></head><body><header></header>";
    for (int i = 0; i < bands; ++i)
        html += QStringLiteral("<p>%1. The quick brown fox jumps over the lazy dog, line %2 of the page, %3.</p>")
                    .arg(i)
                    .arg(i * 7919 % 1000)
                    .arg(QString(QChar(u'a' + i % 26)).repeated(1 + i % 40))
                    .toUtf8();
    server.answer(200, html + "</body></html>", "Content-Type: text/html\r\n");
    test::HeadedChromium chromium(server.url("/text"), QStringLiteral("Bands"), windowSize, false);
    const std::optional<QRect> area = viewport(chromium);
    ASSERT_TRUE(area);
    const PageCapture::Outcome outcome = capture(chromium, *area, false, {});
    ASSERT_TRUE(outcome) << outcome.error().caseName().toStdString();
    EXPECT_EQ(outcome->way, PageCapture::Way::wheel);
    EXPECT_GE(outcome->frames, 5);
    const QImage& page = outcome->image;
    savePicture(page, "thumb");
    // The bar's middle column: the thumb is its darkest long run in the
    // first screen; further down only track or painted background, so its
    // colour shows no more often in the whole page than there.
    const int x = page.width() - 8;
    QHash<QRgb, int> inFirstScreen;
    for (int y = 0; y < area->height(); ++y)
        if (qGray(page.pixel(x, y)) < 220)
            ++inFirstScreen[page.pixel(x, y)];
    ASSERT_FALSE(inFirstScreen.isEmpty()) << "no thumb in the first screen";
    const QRgb thumb = std::max_element(inFirstScreen.cbegin(), inFirstScreen.cend()).key();
    const int length = inFirstScreen.value(thumb);
    int rows = 0;
    for (int y = 0; y < page.height(); ++y)
        rows += page.pixel(x, y) == thumb;
    std::cout << "thumb " << length << " rows in the first screen, " << rows << " in the whole page of "
              << page.height() << "\n";
    EXPECT_GE(length, 10);
    EXPECT_LE(rows, length + 8);

    // Every row of the list keeps its words: all rows start with the same
    // ones, at the same place, which no frame tells apart from a fixed bar.
    int bare = 0;
    for (int line = 0; line < bands && 60 + 40 * (line + 1) <= page.height(); ++line) {
        bool ink = false;
        for (int y = 60 + 40 * line; y < 60 + 40 * (line + 1) && !ink; ++y)
            for (int at = 80; at < 300 && !ink; ++at)
                ink = qGray(page.pixel(at, y)) < 128;
        bare += !ink;
    }
    EXPECT_EQ(bare, 0) << "rows whose first words were painted over";
}

TEST_F(PageCaptureDesktopTest, TheWheelWaitsForAPageThatRepaintsLate)
{
    // Five screens whose content follows each wheel step 400 ms late, while
    // the scroll bar beside it moves at once.
    constexpr int count = 100;
    server.answer(200, latePageHtml(count, 400), "Content-Type: text/html\r\n");
    test::HeadedChromium chromium(server.url("/late"), QStringLiteral("Bands"), windowSize, false);
    const std::optional<QRect> area = viewport(chromium);
    ASSERT_TRUE(area);
    test::LogCapture log;
    qint64 ms = 0;
    const PageCapture::Outcome outcome = capture(chromium, *area, false, {}, &ms);
    ASSERT_TRUE(outcome) << outcome.error().caseName().toStdString();
    EXPECT_EQ(outcome->way, PageCapture::Way::wheel);
    EXPECT_EQ(outcome->ending, PageCapture::Ending::end);
    EXPECT_GE(outcome->frames, 5);
    savePicture(outcome->image, "late");
    EXPECT_NEAR(outcome->image.height(), count * band + 30, 4);
    expectWholePage(outcome->image, count);
    std::cout << "late page by the wheel: " << outcome->frames << " frames, " << ms << " ms\n";
}

TEST_F(PageCaptureDesktopTest, TheWholeFlowSavesThePageAndStopsOnRequest)
{
    test::HeadedChromium chromium(server.url("/bands"), QStringLiteral("Bands"), windowSize, true);
    const std::optional<QRect> area = viewport(chromium);
    ASSERT_TRUE(area);
    ASSERT_TRUE(waitUntil([&] { return chromium.run("document.readyState") == "complete"; }, 15000));

    QTemporaryDir temp;
    Preferences prefs(temp.path() + "/settings.ini");
    prefs.setSaveDirectoryPath(temp.path() + "/shots");
    prefs.setRedactSecrets(false);
    prefs.setCopyToClipboard(false);
    prefs.setPlaySound(false);
    auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(), nullptr, &prefs);
    const QRectF chosen(*area);
    backend->setOverlayMaker([chosen] { return std::make_unique<ChoosingOverlay>(chosen); });
    ScreenshotService service(std::move(backend), &prefs);
    service.setPreflight([] { return true; });
    PageService flows(service, prefs, Platform::shared());
    const auto script = chromium.script();
    // The frames the running capture has taken, as its progress shows them.
    const auto frames = std::make_shared<int>(0);
    flows.setPartsMaker([script, frames](QScreen* screen, const QRectF& area,
                                         const std::optional<ScriptableBrowser>& browser,
                                         const std::optional<QString>& title) {
        PageCapture::Parts parts = PageService::desktopParts(Platform::shared(), screen, area, browser, title, false, pageProgressMaker());
        parts.script = script;
        parts.progress = [shown = parts.progress, frames](std::function<void()> onStop) {
            *frames = 0;
            return std::make_unique<CountingProgress>(shown(std::move(onStop)), frames);
        };
        return parts;
    });
    service.setPageFlows(&flows);
    QStringList toasts;
    Toast::setPresenter([&](const QString& message, double) { toasts.append(message); });

    service.capturePage(0);
    ASSERT_TRUE(waitUntil([&] { return !service.isCapturing(); }, 60000));
    ASSERT_EQ(toasts.size(), 1) << (service.lastError() ? service.lastError()->toStdString() : "");
    EXPECT_TRUE(toasts[0].startsWith("Page captured:")) << toasts[0].toStdString();
    const std::optional<Session> session = Session::load(service.sessions().currentDirectory());
    ASSERT_TRUE(session);
    EXPECT_GE(session->entries.size(), 3); // an overview and its parts

    // Stopped by the second trigger once two frames are in: the frames so far.
    test::LogCapture log;
    toasts.clear();
    *frames = 0;
    service.capturePage(0);
    ASSERT_TRUE(waitUntil([&] { return flows.capture() && *frames >= 2; }, 60000))
        << log.entries().join('\n').toStdString();
    ASSERT_FALSE(flows.capture()->stopRequested());
    service.cancelSelection(SelectionOverlay::CloseReason::escape);
    ASSERT_TRUE(waitUntil([&] { return !service.isCapturing(); }, 60000));
    const QStringList entries = log.entries();
    EXPECT_EQ(entries.filter("page: stop requested").size(), 1) << entries.join('\n').toStdString();
    EXPECT_EQ(entries.filter("stopped: stopped").size(), 1) << entries.join('\n').toStdString();
    EXPECT_EQ(entries.filter("stopped: ").size(), 1) << entries.join('\n').toStdString();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith("Page captured:")) << toasts[0].toStdString();
    Toast::setPresenter({});
    service.setPageFlows(nullptr);
}

} // namespace
} // namespace tolvan
