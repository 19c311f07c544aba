#include "capture/ShotFlow.h"

#include "capture/BlankImageCheck.h"
#include "capture/ChatCopy.h"
#include "capture/LastShotActions.h"
#include "capture/SecretStep.h"
#include "capture/ShotNoteBar.h"
#include "capture/ShotSave.h"
#include "capture/ShotStatus.h"
#include "core/Log.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>

#include <cmath>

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

} // namespace

ShotFlow::ShotFlow(std::unique_ptr<CaptureBackend> backend, Preferences& prefs, ShotStatus& status, SecretStep& secrets,
                   ShotSave& save, ChatCopy& chat, LastShotActions& last, std::function<bool()> preflight,
                   QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_prefs(prefs)
    , m_status(status)
    , m_secrets(secrets)
    , m_save(save)
    , m_chat(chat)
    , m_last(last)
    , m_preflight(std::move(preflight))
{
}

ShotFlow::~ShotFlow() = default;

void ShotFlow::setPermissions(PermissionWatcher* permissions)
{
    m_permissions = permissions;
}

QString ShotFlow::notAllowedText()
{
    return QCoreApplication::translate("ScreenshotService", "Screen capture is not allowed yet.");
}

QString ShotFlow::blankText()
{
    return QCoreApplication::translate(
        "ScreenshotService", "The screenshot came out empty — the system returned no image. Details are in the log.");
}

bool ShotFlow::canCapture()
{
    // X11 applies a granted screen permission to the running program, so a
    // grant after launch never waits for a restart.
    if (m_permissions && m_permissions->needsRelaunch()) {
        logError(Log::Category::capture, QStringLiteral("blocked: screen recording granted after launch, restart needed"));
        m_status.setLastError(QCoreApplication::translate(
            "ScreenshotService", "Screen capture is allowed, but the system applies it only after a restart."));
        if (onScreenCaptureBlocked)
            onScreenCaptureBlocked();
        return false;
    }
    if (m_preflight && m_preflight())
        return true;
    logError(Log::Category::capture, QStringLiteral("blocked: no screen recording permission"));
    m_status.setLastError(notAllowedText());
    if (onScreenCaptureBlocked)
        onScreenCaptureBlocked();
    return false;
}

bool ShotFlow::beginCapture()
{
    if (ShotNoteBar* bar = m_last.noteBar())
        bar->dismiss(true, false);
    m_status.setLastError(std::nullopt);
    if (!canCapture())
        return false;
    m_status.setCapturing(true);
    return true;
}

void ShotFlow::capture(const CaptureRequest& request, double delay, std::optional<QRectF> noteNear)
{
    logInfo(Log::Category::capture, QStringLiteral("request: ") + request.logName());
    if (!beginCapture())
        return;
    const Shot shot{request, noteNear, m_prefs.multiRegion()};
    // Even without a delay the shot starts from the event loop: the caller
    // gets its answer first.
    const double ms = delay > 0 && std::isfinite(delay) ? delay * 1000 : 0;
    QTimer::singleShot(std::chrono::milliseconds(qint64(ms)), this, [this, shot] { runShot(shot); });
}

void ShotFlow::cancelForRetrigger()
{
    logInfo(Log::Category::capture, QStringLiteral("trigger during capture → cancelling selection"));
    if (SelectionOverlay* overlay = m_backend->activeOverlay())
        overlay->cancel(SelectionOverlay::CloseReason::retrigger);
}

void ShotFlow::runShot(const Shot& shot)
{
    // The program's own menus and panels leave the screen before it is frozen.
    m_menus.closeAndSettle().then(this, [this, shot] {
        m_backend->capture(shot.request, shot.multiRegion)
            .then(this, [this, shot](const CaptureBackend::Outcome& outcome) { captured(shot, outcome); });
    });
}

void ShotFlow::captured(const Shot& shot, const CaptureBackend::Outcome& outcome)
{
    if (!outcome) {
        m_status.reportFailure({Log::errorText(outcome.error()), outcome.error().message()});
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
        m_status.setLastError(blankText());
        if (!(m_permissions && m_permissions->allGranted()) && onScreenCaptureBlocked)
            onScreenCaptureBlocked();
        endShot();
        return;
    }

    m_secrets.hideSecrets(capture).then(this, [this, shot](const std::optional<Captured>& checkedCapture) {
        checked(shot, checkedCapture);
    });
}

void ShotFlow::checked(const Shot& shot, const std::optional<Captured>& capture)
{
    if (!capture) {
        endShot();
        return;
    }
    const std::optional<Captured> covered = m_secrets.paintCovers(*capture);
    if (!covered) {
        endShot();
        return;
    }
    // The save runs while the main thread serves other events: a trigger
    // meanwhile finds the shot capturing and past its selection.
    m_save.save(*covered, std::chrono::steady_clock::now(), false)
        .then(this, [this, shot](const std::expected<void, ShotStatus::Failure>& saved) {
            if (!saved) {
                m_status.reportFailure(saved.error());
                endShot();
                return;
            }
            if (m_prefs.playSound())
                m_chat.playSavedSound();
            // A shot of the pinned area took no overlay, so its note is
            // asked for beside the area.
            if (shot.noteNear)
                m_last.offerNote(*shot.noteNear, false);
            endShot();
        });
}

void ShotFlow::endShot()
{
    m_status.setCapturing(false);
}

void ShotFlow::triggerTapped()
{
    if (m_status.isCapturing()) {
        if (SelectionOverlay* overlay = m_backend->activeOverlay())
            overlay->toggleMicrophone();
        return;
    }
    if (ShotNoteBar* bar = m_last.noteBar(); bar && bar->isShown())
        bar->tapped();
}

void ShotFlow::cancelSelection(SelectionOverlay::CloseReason reason)
{
    if (SelectionOverlay* overlay = m_backend->activeOverlay())
        overlay->cancel(reason);
}

QFuture<std::optional<QRectF>> ShotFlow::selectAreaToPin()
{
    if (m_status.isCapturing() || !canCapture())
        return QtFuture::makeReadyFuture(std::optional<QRectF>());
    m_status.setCapturing(true);
    auto promise = std::make_shared<QPromise<std::optional<QRectF>>>();
    promise->start();
    QFuture<std::optional<QRectF>> chosen = promise->future();
    m_menus.closeAndSettle().then(this, [this, promise] {
        m_backend->capture(CaptureRequest::interactive(), false)
            .then(this, [this, promise](const CaptureBackend::Outcome& outcome) {
                std::optional<QRectF> rect;
                if (!outcome)
                    Log::write(Log::Level::error, Log::Category::capture,
                               QStringLiteral("failed: ") + Log::errorText(outcome.error()));
                else if (*outcome && !(*outcome)->regions.isEmpty())
                    rect = (*outcome)->regions.front().globalRect;
                m_status.setCapturing(false);
                promise->addResult(rect);
                promise->finish();
            });
    });
    return chosen;
}

} // namespace tolvan
