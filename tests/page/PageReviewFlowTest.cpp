// Edits along a page on the capture service: a scripted overlay chooses the
// page and the places, a drawn browser page answers the scripts and is
// captured by the engine, and the shot is saved into a real session in a
// temporary folder.
#include "page/PageService.h"

#include "overlay/PageReviewBar.h"
#include "overlay/PageWindows.h"

#include "page/PageFlowFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace tolvan {
namespace {

using test::waitUntil;

class PageReviewFlowTest : public test::PageFlowFixture {
protected:
    void SetUp() override
    {
        browser = ScriptableBrowser{"chromium", "Chromium", 4242};
        PageFlowFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The frozen screen is the test desktop's screen, at scale 1.
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        backend->screen = screen->geometry().size();
        backend->frozen = QImage(screen->geometry().size(), QImage::Format_RGB32);
        backend->frozen.fill(QColor(30, 120, 60));
        flows->setScriptRunner([this](const ScriptableBrowser&, const QString& script, const std::optional<QString>&) {
            return QtFuture::makeReadyFuture(run(script));
        });
        flows->setBarMaker(pageReviewBarMaker());
        flows->setScrollerFinder([](QRectF) { return QtFuture::makeReadyFuture(std::optional<AXScroller>()); });
        flows->setHud([this](const QString& title, const QString& detail, double seconds) {
            huds.append(title + QStringLiteral(" | ") + detail);
            hudSeconds = seconds;
            return true;
        });
    }

    // The open review's bar as the window it is.
    PageReviewBar* shownBar() const { return dynamic_cast<PageReviewBar*>(flows->review()->bar()); }

    // The drawn browser: the probe answers the page's sizes, every other
    // script acts on the page.
    ScriptableBrowser::Answer run(const QString& script)
    {
        if (script == PageReview::probeScript) {
            if (world->refuse)
                return std::unexpected(*world->refuse);
            return QString::fromUtf8(QJsonDocument(QJsonObject{{"h", world->page.height()},
                                                               {"vw", world->viewW},
                                                               {"vh", world->viewH},
                                                               {"y", world->y},
                                                               {"r", 1}})
                                         .toJson(QJsonDocument::Compact));
        }
        return test::runScript(*world, script);
    }

    void idle() { ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }, 20000)); }
    void overlayOpen()
    {
        ASSERT_TRUE(waitUntil([&] { return backend->overlay && !backend->overlay->closed; }));
    }

    // Opens a review over the page's window.
    void open()
    {
        service->startPageReview(0);
        overlayOpen();
        backend->overlay->close({test::area(window)});
        idle();
    }
    // One stop at the page's scroll offset `y` with these areas.
    void stop(double y, const QList<QRectF>& areas)
    {
        world->y = y;
        service->capture(CaptureRequest::interactive());
        ASSERT_TRUE(service->isCapturing());
        overlayOpen();
        stopNumbers.append(SelectionOverlay::firstAreaNumber);
        QList<SelectedRegion> chosen;
        for (const QRectF& a : areas)
            chosen.append(test::area(a, QStringLiteral("note")));
        backend->overlay->close(chosen);
        idle();
    }

    const QRectF window{20, 20, 48, 400};
    QStringList huds;
    double hudSeconds = 0;
    QList<int> stopNumbers;
};

TEST_F(PageReviewFlowTest, StopsUndoAndDoneSaveThePlacesOnThePage)
{
    test::LogCapture log;
    prefs->setTriggerKeyRaw(QStringLiteral("rightCommand"));
    prefs->setTriggerIsDoubleTap(true);
    open();
    ASSERT_TRUE(flows->reviewOpen());
    EXPECT_EQ(flows->review()->viewport(), window);
    EXPECT_TRUE(log.contains(QStringLiteral("page review: started · Chromium · JavaScript · viewport 48×400 pt")));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0], PageService::startText(prefs->trigger()));
    EXPECT_TRUE(toasts[0].contains(displayName(ModifierKey::rightCommand) + QStringLiteral(" ×2")));
    EXPECT_EQ(toastSeconds, 7);
    PageReviewBar* bar = shownBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->undoButton()->isEnabled());

    // Two areas, then one: numbered on across stops, from 1 after.
    stop(300, {QRectF(25, 30, 20, 20), QRectF(25, 100, 20, 20)});
    stop(900, {QRectF(25, 60, 20, 30)});
    EXPECT_EQ(stopNumbers, (QList<int>{1, 3}));
    EXPECT_EQ(SelectionOverlay::firstAreaNumber, 1);
    EXPECT_EQ(flows->placesMarked(), 3);
    EXPECT_EQ(flows->review()->places()[2].localRect, QRectF(5, 940, 20, 30));
    ASSERT_EQ(huds.size(), 2);
    EXPECT_EQ(huds[1], PageService::stopTitle(3) + QStringLiteral(" | ") + PageService::stopDetail());
    EXPECT_EQ(hudSeconds, 4);
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    EXPECT_EQ(bar->label()->toolTip(), PageReviewBar::labelText(3));

    // Undo on the bar takes back the one place of the last stop.
    bar->undoButton()->click();
    EXPECT_TRUE(waitUntil([&] { return flows->placesMarked() == 2; }));
    EXPECT_TRUE(log.contains(QStringLiteral("page review: last stop taken back")));

    // Done and Cancel while a stop is being taken do nothing.
    world->y = 600;
    service->capture(CaptureRequest::interactive());
    overlayOpen();
    flows->finishPageReview();
    flows->cancelPageReview();
    EXPECT_TRUE(flows->reviewOpen());
    backend->overlay->close({});
    idle();
    EXPECT_TRUE(log.contains(QStringLiteral("page review: stop cancelled")));
    EXPECT_EQ(flows->placesMarked(), 2);

    // Done on the bar captures the page by script and saves the two places.
    shownBar()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !flows->reviewOpen(); }));
    EXPECT_TRUE(service->isCapturing());
    idle();
    EXPECT_TRUE(world->scripts.contains(PageCapture::metricsScript));
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_TRUE(toasts.back().startsWith(PageService::savedText(2))) << toasts.back().toStdString();
    EXPECT_EQ(toastSeconds, 6);
    const Session session = lastSession();
    qsizetype areas = 0;
    for (const SessionEntry& entry : session.entries)
        areas += entry.kind ? 0 : 1;
    EXPECT_EQ(areas, 2);
    EXPECT_TRUE(session.entries.first().alongPage);
    EXPECT_FALSE(log.contains(QStringLiteral("page review: captured with the wheel; places may sit off")));

    // An ordinary shot after the review numbers its areas from 1.
    service->capture(CaptureRequest::interactive());
    overlayOpen();
    EXPECT_EQ(SelectionOverlay::firstAreaNumber, 1);
    backend->overlay->close({});
    idle();
}

TEST_F(PageReviewFlowTest, AFailedSaveBringsTheReviewBackWithItsBar)
{
    test::LogCapture log;
    open();
    stop(200, {QRectF(25, 40, 20, 20)});
    // A file where the save folder should be: nothing can be written.
    QFile blocker(temp.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prefs->setSaveDirectoryPath(temp.path() + "/blocked/shots");
    flows->finishPageReview();
    idle();
    EXPECT_TRUE(service->lastError().has_value());
    ASSERT_TRUE(flows->reviewOpen());
    EXPECT_EQ(flows->placesMarked(), 1);
    ASSERT_NE(flows->review()->bar(), nullptr);
    EXPECT_TRUE(shownBar()->undoButton()->isEnabled());
    EXPECT_FALSE(log.entries().filter(QStringLiteral("ERROR capture: page review failed: ")).isEmpty());

    // Done again once the folder can be written.
    prefs->setSaveDirectoryPath(temp.path() + "/shots");
    flows->finishPageReview();
    idle();
    EXPECT_FALSE(flows->reviewOpen());
    EXPECT_TRUE(toasts.back().startsWith(PageService::savedText(1))) << toasts.back().toStdString();
}

TEST_F(PageReviewFlowTest, ABrowserThatStopsAnsweringKeepsThePlacesOverTheStopsViews)
{
    test::LogCapture log;
    open();
    // The capture that chose the page is not saved: its reading stops.
    EXPECT_EQ(*backend->scanStops, 1);
    stop(200, {QRectF(25, 40, 20, 20)});
    EXPECT_EQ(*backend->scanStops, 1);
    // The scroll position is unreadable: the stop is dropped, and so is
    // its reading.
    world->refuse = ScriptableBrowser::Hint::failed;
    stop(400, {QRectF(25, 40, 20, 20)});
    EXPECT_EQ(*backend->scanStops, 2);
    EXPECT_EQ(flows->placesMarked(), 1);
    EXPECT_EQ(toasts.back(), PageService::stopUnreadableText());
    EXPECT_EQ(toastSeconds, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("page review: the browser stopped answering")));

    // At Done the browser refuses its scripts: no wheel, the stops' views.
    world->refuse = ScriptableBrowser::Hint::notAllowed;
    flows->finishPageReview();
    idle();
    EXPECT_TRUE(world->wheels.isEmpty());
    EXPECT_TRUE(toasts.back().startsWith(PageService::keptWithoutPageText())) << toasts.back().toStdString();
    EXPECT_EQ(toastSeconds, 7);
    const Session session = lastSession();
    EXPECT_GE(session.entries.size(), 1);
}

TEST_F(PageReviewFlowTest, AFailedCaptureKeepsThePlacesToo)
{
    test::LogCapture log;
    open();
    stop(200, {QRectF(25, 40, 20, 20)});
    // Every grab of the final capture fails.
    struct FailingGrabber final : PageGrabber {
        Setup prepare(const QRect&, const QSet<quint64>&) override { return {Way::window, {}}; }
        std::expected<QImage, ScreenGrabber::Error> grab() override
        {
            return std::unexpected(ScreenGrabber::Error{ScreenGrabber::Error::Kind::requestFailed, {}});
        }
        void finish() override {}
    };
    flows->setPartsMaker([this](QScreen*, const QRectF&, const std::optional<ScriptableBrowser>& b,
                                const std::optional<QString>&) {
        PageCapture::Parts parts = test::worldParts(world, bool(b));
        parts.grabber = std::make_shared<FailingGrabber>();
        return parts;
    });
    flows->finishPageReview();
    idle();
    EXPECT_FALSE(log.entries().filter(QStringLiteral("ERROR capture: page review failed: grabFailed")).isEmpty());
    EXPECT_TRUE(toasts.back().startsWith(PageService::keptWithoutPageText())) << toasts.back().toStdString();
    qsizetype areas = 0;
    for (const SessionEntry& entry : lastSession().entries)
        areas += entry.kind ? 0 : 1;
    EXPECT_EQ(areas, 1);
}

TEST_F(PageReviewFlowTest, AnAppWithoutAScrollAreaGetsTheToast)
{
    test::LogCapture log;
    browser.reset();
    open();
    EXPECT_FALSE(flows->reviewOpen());
    EXPECT_EQ(toasts.back(), PageService::noScrollText());
    EXPECT_EQ(toastSeconds, 4);
    EXPECT_TRUE(log.contains(QStringLiteral("page review: the app does not say how far it is scrolled")));
}

TEST_F(PageReviewFlowTest, ABrowserThatRefusesWithoutAScrollAreaGetsTheAlert)
{
    test::LogCapture log;
    world->refuse = ScriptableBrowser::Hint::notAllowed;
    open();
    EXPECT_FALSE(flows->reviewOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("page review: browser unavailable (not allowed to control the browser)")));
    QMessageBox* alert = flows->browserDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Edits along a page need one setting in Chromium"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Start Chromium with the option --remote-debugging-port=9222, then start the edits again."));
    EXPECT_EQ(alert->buttons().size(), 1);
    alert->close();
}

TEST_F(PageReviewFlowTest, CancelAndDoneWithoutPlacesSaveNothing)
{
    test::LogCapture log;
    open();
    stop(200, {QRectF(25, 40, 20, 20), QRectF(25, 80, 20, 20)});
    flows->cancelPageReview();
    EXPECT_FALSE(flows->reviewOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("page review: cancelled · 2 place(s) dropped")));

    open();
    flows->finishPageReview();
    EXPECT_FALSE(flows->reviewOpen());
    EXPECT_FALSE(service->isCapturing());
    EXPECT_TRUE(log.contains(QStringLiteral("page review: done with no places")));
    EXPECT_TRUE(lastSession().entries.isEmpty());
}

} // namespace
} // namespace tolvan
