// Edits along a page on the test desktop, end to end: the real capture
// backend freezes the screen (an overlay that chooses the test's areas
// stands in for the user's drag), the scroll position comes from a Qt
// application's scroll area over the accessibility bus or from a headed
// Chromium over its debugging port, and Done captures the page for real
// and saves it into a session in a temporary folder.
#include "page/PageService.h"
#include "platform/Platform.h"
#include "support/CaptureDesktop.h"

#include "capture/ScreenshotService.h"
#include "capture/SelectionOverlay.h"
#include "capture/X11CaptureBackend.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "overlay/PageWindows.h"
#include "platform/Platform.h"
#include "session/ContextProbe.h"
#include "session/Session.h"
#include "support/AccessibleApp.h"
#include "support/HeadedChromium.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>

namespace tolvan {
namespace {

using test::waitUntil;

// Chooses the next of the test's areas as soon as the event loop runs.
class ChoosingOverlay : public SelectionOverlay {
public:
    explicit ChoosingOverlay(QList<QRectF> areas)
        : m_areas(std::move(areas))
    {
    }
    QFuture<QList<SelectedRegion>> run(QScreen*, const QImage&, const ImageBudget&, bool, DictationController*,
                                       std::optional<QFuture<QList<TextTokens::FrameWord>>>) override
    {
        m_promise.start();
        QTimer::singleShot(0, [this] {
            QList<SelectedRegion> chosen;
            for (const QRectF& area : std::as_const(m_areas)) {
                SelectedRegion region;
                region.rect = area;
                region.note = QStringLiteral("off here");
                chosen.append(region);
            }
            m_promise.addResult(chosen);
            m_promise.finish();
        });
        return m_promise.future();
    }
    void cancel(CloseReason) override {}
    void toggleMicrophone() override {}

private:
    QList<QRectF> m_areas;
    QPromise<QList<SelectedRegion>> m_promise;
};

// The capture service and its page flows on the desktop's real parts; each
// freeze takes the next areas the test queued.
class ReviewDesktop {
public:
    ReviewDesktop()
    {
        // The window under an area says which browser shows the page, as
        // in the program.
        ContextProbe::useDesktop(Platform::shared().windowList(), Platform::shared().desktopApps());
        prefs.setSaveDirectoryPath(temp.path() + "/shots");
        prefs.setRedactSecrets(false);
        prefs.setCopyToClipboard(false);
        prefs.setPlaySound(false);
        auto backend = std::make_unique<X11CaptureBackend>(test::captureDesktop(), nullptr, &prefs);
        backend->setOverlayMaker([this] {
            QList<QRectF> next;
            if (!queued.empty()) {
                next = queued.front();
                queued.pop_front();
            }
            return std::make_unique<ChoosingOverlay>(next);
        });
        service = std::make_unique<ScreenshotService>(std::move(backend), &prefs);
        service->setPreflight([] { return true; });
        flows = std::make_unique<PageService>(*service, prefs, Platform::shared());
        flows->setBarMaker(pageReviewBarMaker());
        flows->setHud([this](const QString& title, const QString&, double) {
            huds.append(title);
            return true;
        });
        service->setPageFlows(flows.get());
        Toast::setPresenter([this](const QString& message, double seconds) {
            toasts.append(message);
            toastSeconds = seconds;
        });
    }
    ~ReviewDesktop()
    {
        Toast::setPresenter({});
        service->setPageFlows(nullptr);
    }

    bool idle(int ms = 60000)
    {
        return waitUntil([&] { return !service->isCapturing(); }, ms);
    }
    void open(const QRectF& window)
    {
        queued.push_back({window});
        service->startPageReview(0);
        EXPECT_TRUE(idle());
    }
    void stop(const QList<QRectF>& areas)
    {
        queued.push_back(areas);
        service->capture(CaptureRequest::interactive());
        EXPECT_TRUE(idle());
    }
    void done()
    {
        flows->finishPageReview();
        EXPECT_TRUE(idle(120000));
    }
    // The saved areas and whether the shot had an overview along a page.
    std::pair<int, bool> saved() const
    {
        const std::optional<Session> session = Session::load(service->sessions().currentDirectory());
        int areas = 0;
        bool along = false;
        for (const SessionEntry& entry : session ? session->entries : QList<SessionEntry>{}) {
            areas += entry.kind ? 0 : 1;
            along = along || entry.alongPage;
        }
        return {areas, along};
    }

    QTemporaryDir temp;
    Preferences prefs{temp.path() + "/settings.ini"};
    std::unique_ptr<ScreenshotService> service;
    std::unique_ptr<PageService> flows;
    std::deque<QList<QRectF>> queued;
    QStringList toasts;
    double toastSeconds = 0;
    QStringList huds;
};

// --- A Qt application's scroll area

class PageReviewFlowDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
    }
};

TEST_F(PageReviewFlowDesktopTest, AReviewInAQtScrollArea)
{
    ASSERT_TRUE(QFileInfo(test::AccessibleApp::program()).isExecutable());
    test::AccessibleApp app({"--scroll"});
    ASSERT_TRUE(app.shown);
    const QRectF view(*app.shown);
    ReviewDesktop desk;
    test::LogCapture log;

    // The bus knows the application a moment after its window shows.
    for (int tries = 0; tries < 20 && !desk.flows->reviewOpen(); ++tries) {
        desk.open(view);
        if (!desk.flows->reviewOpen())
            (void)waitUntil([] { return false; }, 250);
    }
    ASSERT_TRUE(desk.flows->reviewOpen()) << log.entries().join('\n').toStdString();
    EXPECT_EQ(desk.flows->review()->kind(), QStringLiteral("tolvan-accessible-app · AXScrollArea"));
    EXPECT_EQ(desk.flows->review()->viewport(), view);

    const QRectF place(view.x() + 20, view.y() + 50, 120, 60);
    ASSERT_EQ(app.scroll(1000), 1000);
    desk.stop({place});
    ASSERT_EQ(app.scroll(2500), 2500);
    desk.stop({place, place.translated(0, 200)});
    EXPECT_EQ(desk.huds, (QStringList{PageService::stopTitle(1), PageService::stopTitle(3)}));
    ASSERT_EQ(desk.flows->placesMarked(), 3);
    EXPECT_EQ(desk.flows->review()->places()[0].localRect, QRectF(20, 1050, 120, 60));
    EXPECT_EQ(desk.flows->review()->places()[2].localRect, QRectF(20, 2750, 120, 60));
    // The stop kept the viewport's own pixels.
    const QImage now = QGuiApplication::primaryScreen()
                           ->grabWindow(0, int(view.x()), int(view.y()), int(view.width()), int(view.height()))
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(desk.flows->review()->stops()[1].frame, now);
    desk.flows->undoPageReview();
    ASSERT_EQ(app.scroll(3000), 3000);
    desk.stop({place});
    ASSERT_EQ(desk.flows->placesMarked(), 2);
    ASSERT_EQ(app.scroll(0), 0);

    desk.done();
    EXPECT_TRUE(log.contains(QStringLiteral("page: scrolling with the wheel")));
    EXPECT_FALSE(log.contains(QStringLiteral("page review: captured with the wheel; places may sit off")));
    ASSERT_FALSE(desk.toasts.isEmpty());
    EXPECT_TRUE(desk.toasts.back().startsWith(PageService::savedText(2)))
        << desk.toasts.back().toStdString() << "\n" << log.entries().join('\n').toStdString();
    EXPECT_EQ(desk.saved(), std::make_pair(2, true));

    // The application quits in the middle of the next review: its stop is
    // not kept, and the review stays for Cancel.
    desk.open(view);
    ASSERT_TRUE(desk.flows->reviewOpen());
    app.quit();
    desk.stop({place});
    EXPECT_EQ(desk.flows->placesMarked(), 0);
    EXPECT_EQ(desk.toasts.back(), PageService::stopUnreadableText());
    EXPECT_EQ(desk.toastSeconds, 2);
    desk.flows->cancelPageReview();
    EXPECT_FALSE(desk.flows->reviewOpen());
}

// --- A headed Chromium with a debugging port

QByteArray pageHtml()
{
    QByteArray html = "<!doctype html><html><head><title>Review</title><style>body{margin:0}div{height:100px}"
                      "</style></head><body>";
    for (int i = 0; i < 60; ++i)
        html += QStringLiteral("<div style=\"background:rgb(%1,%2,%3)\"></div>")
                    .arg((i * 37) % 256)
                    .arg((i * 91) % 256)
                    .arg((i * 53 + 100) % 256)
                    .toUtf8();
    return html + "</body></html>";
}

class PageReviewChromiumDesktopTest : public PageReviewFlowDesktopTest {
protected:
    void SetUp() override
    {
        PageReviewFlowDesktopTest::SetUp();
        if (IsSkipped())
            return;
        server.answer(200, pageHtml(), "Content-Type: text/html\r\n");
        chromium = std::make_unique<test::HeadedChromium>(server.url("/review"), QStringLiteral("Review"), QSize(1000, 700));
        window = chromium->window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(waitUntil([&] { return chromium->run("document.readyState") == "complete"; }, 15000));
        const auto script = chromium->script();
        desk.flows->setScriptRunner(
            [script](const ScriptableBrowser&, const QString& text, const std::optional<QString>&) {
                return script(text);
            });
        desk.flows->setPartsMaker([script](QScreen* screen, const QRectF& area,
                                           const std::optional<ScriptableBrowser>& browser,
                                           const std::optional<QString>& title) {
            PageCapture::Parts parts = PageService::desktopParts(Platform::shared(), screen, area, browser, title, true, pageProgressMaker());
            parts.script = script;
            return parts;
        });
    }
    // Two stops at scroll positions set over the port.
    void twoStops()
    {
        desk.open(QRectF(*window));
        ASSERT_TRUE(desk.flows->reviewOpen());
        EXPECT_TRUE(desk.flows->review()->kind().endsWith(QStringLiteral(" · JavaScript")));
        EXPECT_EQ(desk.toastSeconds, 7);
        const QRectF place(window->x() + 40, window->y() + 100, 200, 80);
        for (const int y : {1200, 3000}) {
            ASSERT_EQ(chromium->run(QStringLiteral("window.scrollTo(0,%1);String(scrollY)").arg(y)), QString::number(y));
            desk.stop({place});
        }
        ASSERT_EQ(desk.flows->placesMarked(), 2);
        EXPECT_EQ(desk.flows->review()->places()[0].localRect.y(), 1300);
        EXPECT_EQ(desk.flows->review()->places()[1].localRect.y(), 3100);
    }

    test::LoopbackServer server;
    ReviewDesktop desk;
    std::unique_ptr<test::HeadedChromium> chromium;
    std::optional<QRect> window;
};

TEST_F(PageReviewChromiumDesktopTest, TwoStopsAndDoneSaveThePage)
{
    test::LogCapture log;
    twoStops();
    desk.done();
    EXPECT_FALSE(log.contains(QStringLiteral("page: scrolling with the wheel")));
    ASSERT_FALSE(desk.toasts.isEmpty());
    EXPECT_TRUE(desk.toasts.back().startsWith(PageService::savedText(2)))
        << desk.toasts.back().toStdString() << "\n" << log.entries().join('\n').toStdString();
    EXPECT_EQ(desk.toastSeconds, 6);
    EXPECT_EQ(desk.saved(), std::make_pair(2, true));
}

TEST_F(PageReviewChromiumDesktopTest, ThePortClosedBeforeDoneKeepsThePlacesOverTheStopsViews)
{
    test::LogCapture log;
    twoStops();
    // The browser gone, its debugging endpoint with it.
    chromium->close();
    QFile::remove(chromium->profile() + "/DevToolsActivePort");
    desk.done();
    ASSERT_FALSE(desk.toasts.isEmpty());
    EXPECT_TRUE(desk.toasts.back().startsWith(PageService::keptWithoutPageText()))
        << desk.toasts.back().toStdString() << "\n" << log.entries().join('\n').toStdString();
    EXPECT_EQ(desk.toastSeconds, 7);
    EXPECT_EQ(desk.saved(), std::make_pair(2, true));
}

} // namespace
} // namespace tolvan
