#include "capture/ScreenshotService.h"

#include "capture/BlankImageCheck.h"
#include "capture/PageFlows.h"
#include "capture/ScreenGeometry.h"
#include "capture/SecretReviewGate.h"
#include "capture/ShotNoteBar.h"
#include "capture/X11CaptureBackend.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/ScreenGrabber.h"
#include "secrets/Redactor.h"
#include "session/ChatPicture.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tolvan {

namespace {

void logInfo(Log::Category category, const QString& message)
{
    Log::write(Log::Level::info, category, message);
}

void logError(Log::Category category, const QString& message)
{
    Log::write(Log::Level::error, category, message);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Hands the memory a finished capture freed back to the system. glibc keeps
// freed space for reuse: after a shot of a 4K screen the heap holds the room
// of many mid-sized blocks (scaled areas, encoder buffers, the overview's
// parts, the overlay's drawing), some twenty megabytes that the idle
// program would otherwise keep.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ScreenshotService::ScreenshotService(std::unique_ptr<CaptureBackend> backend, Preferences* prefs, Clock* clock,
                                     QObject* parent)
    : QObject(parent)
    , m_prefs(prefs ? *prefs : Preferences::shared())
    , m_sessions(std::make_unique<SessionStore>(m_prefs, clock ? *clock : Clock::system()))
    , m_backend(backend ? std::move(backend) : std::make_unique<X11CaptureBackend>(X11CaptureBackend::Desktop{Platform::shared().screenGrabber(), [] { return Platform::shared().syncApplicationConnection(); }}, nullptr, &m_prefs))
    , m_menus(std::make_unique<MenuTracker>())
    , m_monotonic([] { return std::chrono::steady_clock::now(); })
{
    // The program's preflight: the same root-window read as the permission
    // poll, on a probe of its own.
    std::shared_ptr<PermissionProbe> probe = Platform::shared().permissionProbe();
    m_preflight = [probe] { return probe->screenRecording(); };
}

ScreenshotService::~ScreenshotService() = default;

void ScreenshotService::setPermissions(PermissionWatcher* permissions)
{
    m_permissions = permissions;
}

void ScreenshotService::setPreflight(std::function<bool()> preflight)
{
    m_preflight = std::move(preflight);
}

void ScreenshotService::setNoteBarMaker(std::function<std::unique_ptr<ShotNoteBar>()> maker)
{
    m_noteBarMaker = std::move(maker);
}

ShotNoteBar* ScreenshotService::noteBar()
{
    if (!m_noteBar && m_noteBarMaker)
        m_noteBar = m_noteBarMaker();
    return m_noteBar.get();
}

QString ScreenshotService::notAllowedText()
{
    return QCoreApplication::translate("ScreenshotService", "Screen capture is not allowed yet.");
}

QString ScreenshotService::blankText()
{
    return QCoreApplication::translate(
        "ScreenshotService", "The screenshot came out empty — the system returned no image. Details are in the log.");
}

QString ScreenshotService::notHiddenText()
{
    return QCoreApplication::translate("ScreenshotService",
                                       "Could not hide the keys and passwords, so nothing was saved.");
}

void ScreenshotService::setCapturing(bool capturing)
{
    if (m_isCapturing == capturing)
        return;
    m_isCapturing = capturing;
    emit isCapturingChanged();
    // From the event loop: by then the continuations of the capture have
    // unwound and released its pictures.
    if (!capturing)
        QTimer::singleShot(0, this, giveBackFreedMemory);
}

void ScreenshotService::setLastError(const std::optional<QString>& error)
{
    const std::optional<QString> before = m_lastError;
    m_lastError = error;
    // Only a new text is shown: the same failure twice in a row shows once.
    if (error && error != before)
        Toast::show(*error, toastSeconds);
    if (before != error)
        emit lastErrorChanged();
}

void ScreenshotService::setLastResult(const std::optional<Saved>& result)
{
    m_lastResult = result;
    emit lastResultChanged();
}

void ScreenshotService::reportFailure(const Failure& failure)
{
    logError(Log::Category::capture, QStringLiteral("failed: ") + failure.logText);
    setLastError(failure.message);
}

bool ScreenshotService::canCapture()
{
    // X11 applies a granted screen permission to the running program, so a
    // grant after launch never waits for a restart.
    if (m_permissions && m_permissions->needsRelaunch()) {
        logError(Log::Category::capture, QStringLiteral("blocked: screen recording granted after launch, restart needed"));
        setLastError(QCoreApplication::translate("ScreenshotService",
                                                 "Screen capture is allowed, but the system applies it only after a restart."));
        if (onScreenCaptureBlocked)
            onScreenCaptureBlocked();
        return false;
    }
    if (m_preflight && m_preflight())
        return true;
    logError(Log::Category::capture, QStringLiteral("blocked: no screen recording permission"));
    setLastError(notAllowedText());
    if (onScreenCaptureBlocked)
        onScreenCaptureBlocked();
    return false;
}

bool ScreenshotService::beginCapture()
{
    if (ShotNoteBar* bar = noteBar())
        bar->dismiss(true, false);
    setLastError(std::nullopt);
    if (!canCapture())
        return false;
    setCapturing(true);
    return true;
}

bool ScreenshotService::beginPageFlow(const QString& request, const QString& launcherUse)
{
    logInfo(Log::Category::capture, QStringLiteral("request: ") + request);
    if (m_launcherUse)
        m_launcherUse(launcherUse);
    if (!pageFlowsAvailable())
        return false;
    return beginCapture();
}

std::function<void()> ScreenshotService::capturingDone()
{
    return [self = QPointer(this)] {
        if (self)
            self->setCapturing(false);
    };
}

bool ScreenshotService::pageFlowsAvailable()
{
    if (m_pageFlows)
        return true;
    logInfo(Log::Category::capture, QStringLiteral("page: not available"));
    return false;
}

void ScreenshotService::capture(const CaptureRequest& request, double delay, std::optional<QRectF> noteNear)
{
    if (m_isCapturing) {
        if (m_pageFlows && m_pageFlows->captureRunning()) {
            m_pageFlows->requestStop();
            logInfo(Log::Category::capture, QStringLiteral("page: stop requested"));
        } else if (m_secretReview && m_secretReview->showing()) {
            logInfo(Log::Category::capture, QStringLiteral("trigger during the secrets review → cancelling"));
            m_secretReview->cancelShowing();
        } else {
            logInfo(Log::Category::capture, QStringLiteral("trigger during capture → cancelling selection"));
            if (SelectionOverlay* overlay = m_backend->activeOverlay())
                overlay->cancel(SelectionOverlay::CloseReason::retrigger);
        }
        return;
    }
    if (m_pageFlows && m_pageFlows->reviewOpen()) {
        reviewStop();
        return;
    }
    logInfo(Log::Category::capture, QStringLiteral("request: ") + request.logName());
    if (!beginCapture())
        return;
    const Shot shot{request, noteNear, m_prefs.multiRegion()};
    // Even without a delay the shot starts from the event loop: the caller
    // gets its answer first.
    const double ms = delay > 0 && std::isfinite(delay) ? delay * 1000 : 0;
    QTimer::singleShot(std::chrono::milliseconds(qint64(ms)), this, [this, shot] { runShot(shot); });
}

void ScreenshotService::runShot(const Shot& shot)
{
    // The program's own menus and panels leave the screen before it is frozen.
    m_menus->closeAndSettle().then(this, [this, shot] {
        m_backend->capture(shot.request, shot.multiRegion)
            .then(this, [this, shot](const CaptureBackend::Outcome& outcome) { captured(shot, outcome); });
    });
}

void ScreenshotService::captured(const Shot& shot, const CaptureBackend::Outcome& outcome)
{
    if (!outcome) {
        reportFailure({Log::errorText(outcome.error()), outcome.error().message()});
        endShot();
        return;
    }
    if (!*outcome || (*outcome)->regions.isEmpty()) {
        logInfo(Log::Category::capture, QStringLiteral("cancelled by user"));
        endShot();
        return;
    }
    const Captured& capture = **outcome;
    if (shot.noteNear && didFreeze)
        didFreeze();

    if (BlankImageCheck::isBlank(capture.frozen)) {
        const bool preflight = m_preflight && m_preflight();
        const bool needsRelaunch = m_permissions && m_permissions->needsRelaunch();
        logError(Log::Category::capture, QStringLiteral("BLANK image %1×%2 — preflight=%3, needsRelaunch=%4")
                                             .arg(capture.frozen.width())
                                             .arg(capture.frozen.height())
                                             .arg(boolText(preflight), boolText(needsRelaunch)));
        setLastError(blankText());
        if (!(m_permissions && m_permissions->allGranted()) && onScreenCaptureBlocked)
            onScreenCaptureBlocked();
        endShot();
        return;
    }

    hideSecrets(capture).then(this, [this, shot](const std::optional<Captured>& checkedCapture) {
        checked(shot, checkedCapture);
    });
}

void ScreenshotService::checked(const Shot& shot, const std::optional<Captured>& capture)
{
    if (!capture) {
        endShot();
        return;
    }
    const std::optional<Captured> covered = paintCovers(*capture);
    if (!covered) {
        endShot();
        return;
    }
    // The save runs while the main thread serves other events: a trigger
    // meanwhile finds the shot capturing and past its selection.
    save(*covered, std::chrono::steady_clock::now(), false)
        .then(this, [this, shot](const std::expected<void, Failure>& saved) {
            if (!saved) {
                reportFailure(saved.error());
                endShot();
                return;
            }
            if (m_prefs.playSound())
                playSavedSound();
            // A shot of the pinned area took no overlay, so its note is
            // asked for beside the area.
            if (shot.noteNear)
                offerNote(*shot.noteNear, false);
            endShot();
        });
}

void ScreenshotService::endShot()
{
    setCapturing(false);
}

void ScreenshotService::triggerTapped()
{
    if (m_isCapturing) {
        if (SelectionOverlay* overlay = m_backend->activeOverlay())
            overlay->toggleMicrophone();
        return;
    }
    if (ShotNoteBar* bar = noteBar(); bar && bar->isShown())
        bar->tapped();
}

void ScreenshotService::cancelSelection(SelectionOverlay::CloseReason reason)
{
    if (m_pageFlows && m_pageFlows->captureRunning()) {
        m_pageFlows->requestStop();
        logInfo(Log::Category::capture, QStringLiteral("page: stop requested"));
        return;
    }
    if (SelectionOverlay* overlay = m_backend->activeOverlay())
        overlay->cancel(reason);
}

void ScreenshotService::capturePage(double delay)
{
    if (m_isCapturing) {
        if (m_pageFlows && m_pageFlows->captureRunning()) {
            m_pageFlows->requestStop();
            logInfo(Log::Category::capture, QStringLiteral("page: stop requested"));
        }
        return;
    }
    if (!beginPageFlow(QStringLiteral("page"), QStringLiteral("page")))
        return;
    m_pageFlows->runCapture(delay, capturingDone());
}

void ScreenshotService::startPageReview(double delay)
{
    if (m_isCapturing || (m_pageFlows && m_pageFlows->reviewOpen()))
        return;
    if (!beginPageFlow(QStringLiteral("page review"), QStringLiteral("pageNotes")))
        return;
    m_pageFlows->openReview(delay, capturingDone());
}

std::function<void()> ScreenshotService::beginPageStep()
{
    if (m_isCapturing)
        return {};
    setCapturing(true);
    return capturingDone();
}

void ScreenshotService::reviewStop()
{
    if (!canCapture())
        return;
    setCapturing(true);
    SelectionOverlay::firstAreaNumber = m_pageFlows->placesMarked() + 1;
    m_pageFlows->takeStop([self = QPointer(this)] {
        SelectionOverlay::firstAreaNumber = 1;
        if (self)
            self->setCapturing(false);
    });
}

bool ScreenshotService::chatShowsScreen(const Captured& captured) const
{
    if (!m_prefs.chatPicture() || !m_prefs.chatOverview())
        return false;
    QList<QRectF> rects;
    for (const Captured::Region& region : captured.regions)
        rects.append(region.localRect);
    return ChatPicture::overviewHelps(rects, captured.screenSize);
}

std::optional<Captured> ScreenshotService::failedToHide()
{
    logError(Log::Category::privacy, QStringLiteral("painting failed — nothing saved"));
    setLastError(notHiddenText());
    return std::nullopt;
}

std::optional<Captured> ScreenshotService::paintCovers(const Captured& captured)
{
    qsizetype coverCount = 0;
    for (const Captured::Region& region : captured.regions)
        coverCount += region.covers.size();
    if (coverCount == 0)
        return captured;

    const QSize pixels = captured.frozen.size();
    // Each area's covers as rectangles of the frozen picture.
    QList<QList<QRectF>> frames;
    QList<QRectF> all;
    for (const Captured::Region& region : captured.regions) {
        QList<QRectF> own;
        for (const QRectF& cover : region.covers) {
            const QRect frame = ScreenGeometry::toPixels(cover.translated(region.localRect.topLeft()), pixels,
                                                         captured.screenSize);
            own.append(QRectF(frame));
        }
        all.append(own);
        frames.append(own);
    }
    const std::optional<QImage> painted = Redactor::paint(captured.frozen, all);
    if (!painted)
        return failedToHide();

    Captured result = captured;
    result.frozen = *painted;
    result.secretScan.reset();
    for (qsizetype i = 0; i < result.regions.size(); ++i) {
        Captured::Region& region = result.regions[i];
        const QRect cut =
            ScreenGeometry::toPixels(region.localRect, pixels, captured.screenSize).intersected(painted->rect());
        const QImage crop = cut.isEmpty() ? QImage() : painted->copy(cut);
        if (crop.isNull())
            return failedToHide();
        region.image = crop;
        for (const QRectF& frame : frames[i]) {
            const QRectF inside = frame.intersected(QRectF(cut));
            if (!inside.isEmpty())
                region.hiddenRects.append(inside.translated(-QPointF(cut.topLeft())));
        }
    }
    logInfo(Log::Category::privacy, QStringLiteral("covered by the user: %1 area(s)").arg(coverCount));
    return result;
}

} // namespace tolvan
