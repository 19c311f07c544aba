// The shot flow of the capture service from request to end: refusals, the
// overlay, a second trigger, blank pictures, failures and the user's covers.
#include "ShotFixture.h"

#include "capture/BlankImageCheck.h"
#include "core/Toast.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

using namespace tolvan;
using namespace tolvan::test;

namespace {

// Collects the toasts shown while it lives.
struct Toasts {
    // Installs a presenter for as long as this object lives; the lambda holds `this`, so a toast
    // shown after destruction would write into freed memory unless the destructor has removed it.
    Toasts()
    {
        Toast::setPresenter([this](const QString& text, double seconds) {
            shown.append(text);
            this->seconds = seconds;
        });
    }
    // Resets the presenter to an empty function so later tests in the same program don't reach
    // this object.
    ~Toasts() { Toast::setPresenter({}); }
    QStringList shown;
    // Holds only the duration of the most recent toast, not one per toast.
    double seconds = 0;
};

} // namespace

using ShotFlowTest = ShotFixture;

TEST_F(ShotFlowTest, RefusedWithoutScreenPermission)
{
    // Read by the fixture's preflight lambda; false stops the request before the backend is asked,
    // which is why the backend's call count stays 0.
    allowed = false;
    int blocked = 0;
    service->onScreenCaptureBlocked = [&] { ++blocked; };
    Toasts toasts;
    LogCapture log;

    service->capture(CaptureRequest::fullScreen());
    EXPECT_FALSE(service->isCapturing());
    EXPECT_EQ(service->lastError(), ScreenshotService::notAllowedText());
    EXPECT_EQ(service->lastError(), QStringLiteral("Screen capture is not allowed yet."));
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(backend->calls, 0);
    EXPECT_TRUE(log.contains("request: fullScreen"));
    EXPECT_TRUE(log.contains("blocked: no screen recording permission"));

    // A new request clears the text first, so the same refusal toasts again.
    service->capture(CaptureRequest::fullScreen());
    // QStringList(2, text) is two copies of the refusal text: one toast per refused request.
    EXPECT_EQ(toasts.shown, QStringList(2, ScreenshotService::notAllowedText()));
    EXPECT_EQ(toasts.seconds, 6);
}

TEST_F(ShotFlowTest, OverlayClosedWithoutAreasIsACancel)
{
    LogCapture log;
    service->capture(CaptureRequest::interactive());
    // The scripted overlay exists only once the backend's capture has run, and activeOverlay gives
    // null again once it is closed.
    ASSERT_TRUE(waitUntil([&] { return backend->activeOverlay() != nullptr; }));
    EXPECT_TRUE(service->isCapturing());
    // ScriptedOverlay::cancel closes with an empty list for any reason but retrigger, so make
    // returns an empty optional, which the service logs as a cancel with no error and no folder.
    service->cancelSelection(SelectionOverlay::CloseReason::globalEscape);
    ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }));
    EXPECT_EQ(backend->overlay->reasons, QList{SelectionOverlay::CloseReason::globalEscape});
    EXPECT_TRUE(log.contains("cancelled by user"));
    EXPECT_EQ(service->lastError(), std::nullopt);
    EXPECT_FALSE(QDir(root()).exists());
}

TEST_F(ShotFlowTest, SecondTriggerKeepsTheAreasDrawnSoFar)
{
    prefs->setProjectPath({});
    LogCapture log;
    service->capture(CaptureRequest::interactive());
    ASSERT_TRUE(waitUntil([&] { return backend->activeOverlay() != nullptr; }));
    // Only what is in drawn survives a retrigger; without it the retrigger would end like a
    // cancel.
    backend->overlay->drawn = {area({10, 10, 50, 40}, QStringLiteral("first"))};

    // Reaches the overlay's toggleMicrophone, counted in taps.
    service->triggerTapped();
    EXPECT_EQ(backend->overlay->taps, 1);
    service->capture(CaptureRequest::interactive()); // the trigger again
    EXPECT_EQ(backend->calls, 1);                     // no second shot
    ASSERT_TRUE(waitUntil([&] { return !service->isCapturing(); }));

    // A single close reason proves the second request closed the overlay instead of starting a
    // backend call.
    EXPECT_EQ(backend->overlay->reasons, QList{SelectionOverlay::CloseReason::retrigger});
    EXPECT_TRUE(log.contains("trigger during capture → cancelling selection"));
    const Session session = lastSession();
    ASSERT_EQ(session.entries.size(), 1);
    EXPECT_EQ(session.entries[0].note, QStringLiteral("first"));
    ASSERT_TRUE(service->lastResult());
    EXPECT_TRUE(QFile::exists(service->lastResult()->url));
}

TEST_F(ShotFlowTest, BlankPictureSavesNothing)
{
    // A fully transparent ARGB picture is what the blank check has to catch.
    backend->frozen = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
    backend->frozen.fill(Qt::transparent);
    backend->areas = {area({0, 0, 200, 150})};
    int blocked = 0;
    service->onScreenCaptureBlocked = [&] { ++blocked; };
    LogCapture log;

    shoot(CaptureRequest::fullScreen());
    EXPECT_TRUE(log.contains("BLANK image 400×300 — preflight=true, needsRelaunch=false"));
    EXPECT_EQ(service->lastError(), ScreenshotService::blankText());
    EXPECT_EQ(*service->lastError(),
              QStringLiteral("The screenshot came out empty — the system returned no image. Details are in the log."));
    EXPECT_EQ(blocked, 1); // no permission watcher: not all is known to be granted
    EXPECT_TRUE(BlankImageCheck::seen());
    EXPECT_FALSE(QDir(root()).exists());
}

TEST_F(ShotFlowTest, BackendFailureIsReported)
{
    // The backend hands this back as a ready failed future, so shoot still sees isCapturing turn
    // false.
    backend->failure = CaptureBackend::Error{CaptureBackend::Error::Kind::noDisplay, {}};
    LogCapture log;
    shoot(CaptureRequest::fullScreen());
    EXPECT_TRUE(log.contains("failed: noDisplay"));
    EXPECT_EQ(service->lastError(), backend->failure->message());
}

TEST_F(ShotFlowTest, OffScreenAndNotFiniteRegionsGiveNoShot)
{
    // What the desktop backend makes of such requests: areas that cut to nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN in x, and a square at 900,900 far outside the 200×150-point screen; each pass gets its
    // own LogCapture, so the check sees only that shot's lines.
    for (const QRectF& rect : {QRectF(nan, 0, 10, 10), QRectF(900, 900, 10, 10)}) {
        backend->areas = {area(rect)};
        LogCapture log;
        shoot(CaptureRequest::region(rect));
        EXPECT_TRUE(log.contains("cancelled by user"));
    }
    EXPECT_FALSE(QDir(root()).exists());
}

TEST_F(ShotFlowTest, SaveFailureKeepsWhatWasThere)
{
    // A file where the sessions root should be: no folder can be made there.
    backend->areas = {area({0, 0, 100, 100})};
    shoot(CaptureRequest::fullScreen());
    // The file of the first, successful shot; everything below checks it outlives the failed one.
    const QString earlier = service->lastResult()->url;
    prefs->setSaveDirectoryPath(temp.path() + "/blocked");
    QFile file(temp.path() + "/blocked");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
    file.close();

    LogCapture log;
    shoot(CaptureRequest::fullScreen());
    // Exactly one failure line; on mismatch the whole log is printed.
    EXPECT_TRUE(log.lines().filter("failed: rootNotMade").size() == 1) << log.entries().join('\n').toStdString();
    ASSERT_TRUE(service->lastError());
    EXPECT_FALSE(service->lastError()->isEmpty());
    EXPECT_EQ(service->lastResult()->url, earlier);
    EXPECT_TRUE(QFile::exists(earlier));
    EXPECT_EQ(service->shotHistory().size(), 1);
    EXPECT_EQ(test::contents(temp.path() + "/blocked"), QByteArray("not a folder"));
}

TEST_F(ShotFlowTest, CoversArePaintedOnOverviewAndAreas)
{
    SelectedRegion covered = area({20, 20, 60, 60});
    covered.covers = {QRectF(10, 10, 20, 20), QRectF(500, 500, 5, 5)}; // the second lies outside the area
    SelectedRegion plain = area({100, 50, 50, 50});
    backend->areas = {covered, plain};
    // make gives an expected holding an optional Captured; two dereferences reach the capture
    // itself.
    Captured capture = **backend->make(backend->areas);

    LogCapture log;
    const std::optional<Captured> painted = service->paintCovers(capture);
    ASSERT_TRUE(painted);
    EXPECT_TRUE(log.contains("covered by the user: 2 area(s)"));
    // The cover sits at 30,30 points = 60,60 pixels, 40×40 pixels.
    EXPECT_EQ(painted->frozen.pixelColor(60, 60), QColor(Qt::black));
    // 60 + 40 − 1 = 99 is the last black pixel; at 100 the white square of the picture (40 to 119
    // px) shows through.
    EXPECT_EQ(painted->frozen.pixelColor(99, 99), QColor(Qt::black));
    EXPECT_EQ(painted->frozen.pixelColor(100, 100), QColor(Qt::white));
    const Captured::Region& first = painted->regions[0];
    // The cover at 60 px on screen lies 60 − 40 = 20 px inside the area's image.
    EXPECT_EQ(first.image.pixelColor(20, 20), QColor(Qt::black)); // the area starts at 40,40 pixels
    // Region coordinates in pixels: 20,20 with size 40×40; the cover at 500,500 adds no rectangle.
    EXPECT_EQ(first.hiddenRects, QList<QRectF>{QRectF(20, 20, 40, 40)});
    EXPECT_TRUE(first.hidden.isEmpty());
    EXPECT_TRUE(painted->regions[1].hiddenRects.isEmpty());
    EXPECT_FALSE(painted->secretScan);

    // Nothing to cover: the capture as it was.
    capture.regions[0].covers.clear();
    const std::optional<Captured> same = service->paintCovers(capture);
    ASSERT_TRUE(same);
    // An equal cacheKey means the same image data came back, not a repainted copy.
    EXPECT_EQ(same->frozen.cacheKey(), capture.frozen.cacheKey());
}

TEST_F(ShotFlowTest, FailedPaintingDropsTheShot)
{
    LogCapture log;
    // failedToHide returns false and also sets the log line and the error text checked next.
    EXPECT_FALSE(service->failedToHide());
    EXPECT_TRUE(log.contains("painting failed — nothing saved"));
    EXPECT_EQ(service->lastError(), QStringLiteral("Could not hide the keys and passwords, so nothing was saved."));

    // A frozen picture that cannot be painted: nothing is saved.
    backend->frozen = QImage();
    backend->areas = {area({0, 0, 10, 10})};
    Captured capture;
    Captured::Region region;
    region.localRect = QRectF(0, 0, 10, 10);
    region.covers = {QRectF(0, 0, 5, 5)};
    capture.regions = {region};
    capture.screenSize = QSizeF(200, 150);
    // The region has a cover but the capture's frozen image is default-constructed, so paintCovers
    // returns no capture.
    EXPECT_FALSE(service->paintCovers(capture));
}
