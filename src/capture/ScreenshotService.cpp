#include "capture/ScreenshotService.h"

#include "capture/X11CaptureBackend.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "platform/PermissionProbe.h"
#include "platform/Trash.h"

namespace tolvan {

namespace {

// The Trash of a service made without a desktop (tests, benchmarks): the
// same system Trash, which keeps no state of its own.
const Trash& ownTrash()
{
    static const Trash trash;
    return trash;
}

} // namespace

ScreenshotService::ScreenshotService(std::unique_ptr<CaptureBackend> backend, Preferences* prefs, Clock* clock,
                                     QObject* parent, Desktop desktop)
    : QObject(parent)
    , m_prefs(prefs ? prefs : &Preferences::shared())
    , m_sessions(std::make_unique<SessionStore>(*m_prefs, clock ? *clock : Clock::system(),
                                                desktop.trash ? *desktop.trash : ownTrash()))
{
    Preferences& settings = *m_prefs;
    // Without a backend or a desktop to read, every freeze fails as having
    // no display.
    if (!backend)
        backend = std::make_unique<X11CaptureBackend>(X11CaptureBackend::Desktop{}, nullptr, &settings);
    // The program's preflight: the same root-window read as the permission
    // poll, on a probe of its own.
    std::function<bool()> preflight;
    if (std::shared_ptr<PermissionProbe> probe = std::move(desktop.permissions))
        preflight = [probe] { return probe->screenRecording(); };

    m_text = std::make_unique<ShotText>(*m_sessions);
    m_chat = std::make_unique<ChatCopy>(settings, m_status, desktop.sound);
    m_last = std::make_unique<LastShotActions>(*m_sessions, settings, m_status, *m_chat);
    m_secrets = std::make_unique<SecretStep>(settings, m_status);
    m_save = std::make_unique<ShotSave>(*m_sessions, settings, m_status, *m_chat, *m_last, *m_text);
    m_flow = std::make_unique<ShotFlow>(std::move(backend), settings, m_status, *m_secrets, *m_save, *m_chat, *m_last,
                                        std::move(preflight));
    m_pages = std::make_unique<PageShots>(*m_flow, *m_sessions, settings, m_status, *m_last, *m_text);

    // The application sets these on the service, and may set them late.
    m_flow->onScreenCaptureBlocked = [this] {
        if (onScreenCaptureBlocked)
            onScreenCaptureBlocked();
    };
    m_flow->didFreeze = [this] {
        if (didFreeze)
            didFreeze();
    };
    connect(&m_status, &ShotStatus::isCapturingChanged, this, &ScreenshotService::isCapturingChanged);
    connect(&m_status, &ShotStatus::lastErrorChanged, this, &ScreenshotService::lastErrorChanged);
    connect(&m_status, &ShotStatus::lastResultChanged, this, &ScreenshotService::lastResultChanged);
    connect(m_text.get(), &ShotText::readsChanged, this, &ScreenshotService::textReadsChanged);
}

ScreenshotService::~ScreenshotService() = default;

void ScreenshotService::setShotCounter(const ShotCounter& count)
{
    m_save->setShotCounter(count);
    m_pages->setShotCounter(count);
}

void ScreenshotService::setTextRecognizer(const std::shared_ptr<TextRecognizer>& recognizer)
{
    m_text->setRecognizer(recognizer);
    m_secrets->setRecognizer(recognizer);
}

// A trigger goes to what is running: a page capture is asked to stop, a
// secrets review is cancelled, a selection is closed keeping what was
// drawn; with nothing running, an open page review takes its next stop, and
// otherwise a new shot starts.
void ScreenshotService::capture(const CaptureRequest& request, double delay, std::optional<QRectF> noteNear)
{
    if (isCapturing()) {
        if (!m_pages->stopCapture() && !m_secrets->cancelReview())
            m_flow->cancelForRetrigger();
        return;
    }
    if (m_pages->reviewOpen()) {
        m_pages->reviewStop();
        return;
    }
    m_flow->capture(request, delay, noteNear);
}

void ScreenshotService::cancelSelection(SelectionOverlay::CloseReason reason)
{
    if (m_pages->stopCapture())
        return;
    m_flow->cancelSelection(reason);
}

} // namespace tolvan
