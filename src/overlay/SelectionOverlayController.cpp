#include "overlay/SelectionOverlayController.h"

#include "core/Log.h"
#include "core/ModifierKey.h"
#include "core/Preferences.h"
#include "core/Trigger.h"
#include "exchange/RecipientStore.h"
#include "island/Notch.h"
#include "island/NotchHUD.h"
#include "island/NotchLauncherSeam.h"
#include "island/NotchShapeView.h"
#include "platform/ScreenFacts.h"
#include "session/ContextProbe.h"
#include "overlay/OverlayPanel.h"
#include "speech/OverlayVoice.h"
#include "overlay/SelectionView.h"
#include "capture/ElementProbe.h"
#include "capture/WindowSnap.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/WindowList.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tolvan {

namespace {

void logInfo(Log::Category category, const QString& message)
{
    Log::write(Log::Level::info, category, message);
}

// The overlay's window outlives each overlay: made once and kept between
// shots. A window made afresh pays for its first frame with a new backing
// store of a whole screen, every page of it faulting in on both sides of the
// X connection (tens of milliseconds on a 4K screen); the kept one paints
// into the store it has. Only its native window goes when it is put away,
// so the next overlay maps a new one and takes the focus as a new window
// does, whatever focus news of the old one is still on its way.
QPointer<OverlayPanel>& sparePanel()
{
    static QPointer<OverlayPanel> panel;
    return panel;
}

// The kept window, made if there is none.
OverlayPanel* sparePanelMade()
{
    if (!sparePanel()) {
        auto* panel = new OverlayPanel();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, panel, &QObject::deleteLater);
        sparePanel() = panel;
    }
    return sparePanel().data();
}

OverlayPanel* takePanel()
{
    OverlayPanel* panel = sparePanelMade();
    sparePanel().clear();
    return panel;
}

// Put away for the next overlay; a second spare goes.
void keepPanel(OverlayPanel* panel)
{
    if (QWindow* window = panel->windowHandle())
        window->destroy();
    panel->undoMark = {};
    panel->toolKey = {};
    panel->onGrabRefused = {};
    if (sparePanel() && sparePanel() != panel) {
        panel->deleteLater();
        return;
    }
    sparePanel() = panel;
}

} // namespace

SelectionOverlayController::SelectionOverlayController(OverlayDesktop desktop, OverlayVoice* voice,
                                                       Preferences* prefs, OverlayTimings timings, QObject* parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
    , m_voice(voice)
    , m_prefs(prefs ? prefs : &Preferences::shared())
    , m_timings(timings)
{
    m_inactivityTimer.setSingleShot(true);
    m_lifetimeTimer.setSingleShot(true);
    // Both fire on the main loop; a timer that fires after the view went
    // hands an empty list.
    connect(&m_lifetimeTimer, &QTimer::timeout, this, [this] { finish(currentAreas(), CloseReason::maxLifetime); });
    connect(&m_inactivityTimer, &QTimer::timeout, this, [this] { finish(currentAreas(), CloseReason::inactivity); });
}

SelectionOverlayController::~SelectionOverlayController()
{
    closeWindow();
    // Dropped while open, the run ends cancelled, not with areas: its owner
    // is going away, and a result would resume the capture's continuations
    // inside the owner's destruction, in parts of it already gone. A
    // cancelled future runs none of them; nothing waits forever either.
    if (m_pending) {
        m_pending = false;
        m_promise.future().cancel();
        m_promise.finish();
    }
}

void SelectionOverlayController::dropKeptWindow()
{
    if (OverlayPanel* kept = sparePanel().data()) {
        sparePanel().clear();
        kept->deleteLater();
    }
}

void SelectionOverlayController::readyWindow(QScreen* screen)
{
    if (!screen || screen->geometry().isEmpty())
        return;
    OverlayPanel* panel = sparePanelMade();
    panel->readyFor(screen);
}

QString SelectionOverlayController::toString(CloseReason reason)
{
    switch (reason) {
    case CloseReason::selected: return QStringLiteral("selected");
    case CloseReason::committed: return QStringLiteral("committed");
    case CloseReason::escape: return QStringLiteral("escape");
    case CloseReason::rightClick: return QStringLiteral("rightClick");
    case CloseReason::globalEscape: return QStringLiteral("globalEscape");
    case CloseReason::retrigger: return QStringLiteral("retrigger");
    case CloseReason::inactivity: return QStringLiteral("inactivity");
    case CloseReason::maxLifetime: return QStringLiteral("maxLifetime");
    }
    return {};
}

QFuture<QList<SelectedRegion>> SelectionOverlayController::run(
    QScreen* screen, const QImage& frozen, const ImageBudget& budget, bool multiRegion,
    DictationController* /*dictation: the voice comes through OverlayVoice*/,
    std::optional<QFuture<QList<TextTokens::FrameWord>>> words)
{
    // One overlay, one run.
    if (m_started)
        return QtFuture::makeReadyFuture(QList<SelectedRegion>{});
    m_started = true;
    m_promise.start();
    m_pending = true;
    QFuture<QList<SelectedRegion>> result = m_promise.future();

    if (!screen || frozen.isNull() || screen->geometry().isEmpty()) {
        abandon(!screen ? QStringLiteral("no screen") : QStringLiteral("no frozen picture"));
        return result;
    }

    const QRect geometry = screen->geometry();
    auto* panel = takePanel();
    auto* view = new SelectionView(geometry.size(), frozen, budget, multiRegion, OverlayOptions::of(*m_prefs), panel);
    view->move(0, 0);
    m_panel = panel;
    m_view = view;

    if (words) {
        // The overlay never waits for the words; they refine the estimates.
        const QPointer<SelectionView> weakView(view);
        words->then(this, [weakView](const QList<TextTokens::FrameWord>& found) {
            if (weakView)
                weakView->setFrameWords(found);
        });
    }
    // Qt's global coordinates are the virtual desktop's, origin top-left.
    view->setGlobalOrigin(QPointF(geometry.topLeft()));
    // The application and window under an area, for the session.md text
    // its chip prices.
    const QPointF origin(geometry.topLeft());
    const double scale = view->pixelScale();
    view->setContextLookup([origin, scale](const QRectF& rect) -> std::optional<CaptureContext> {
        return ContextProbe::context(rect.translated(origin), scale);
    });
    // The windows a click takes, read once before the overlay covers them;
    // the element probe finds the application under the pointer in them.
    const WindowSnap::Desktop desktop = WindowSnap::Desktop::now(
        m_desktop.windows, panel->internalWinId() ? std::optional<quint64>(panel->internalWinId()) : std::nullopt);
    view->setWindows(WindowSnap::offered(desktop));
    // The magnifier follows the pointer when the settings want it.
    if (m_prefs->showLoupe())
        view->attachLoupe();
    // The island around the notch (or the virtual one at the top centre)
    // carries the hints and the note card; without one, pills do.
    m_screenFacts = ScreenFacts::of(*screen);
    view->setNotch(Notch::rect(*m_screenFacts, m_prefs->notchHUD(), m_prefs->notchPill()),
                   NotchLauncherSeam::closedFormOn(*m_screenFacts));
    if (m_prefs->mode() == AppMode::review) {
        if (const std::optional<Invite> recipient = RecipientStore::shared().current())
            view->setRecipient(std::pair{recipient->name, recipient->label});
    }

    const QPointer<SelectionOverlayController> self(this);
    view->onFinish = [self](const QList<SelectedRegion>& areas, CloseReason reason) {
        if (self)
            self->finish(areas, reason);
    };
    // The moment the user sees the overlay, for the log: the shown line
    // comes before the window has painted anything, and the paint before the
    // display has the frame. The frame goes to the display once the paint
    // is over, so the question follows on the next turn of the loop, and the
    // line waits for the display's answer.
    view->onFirstFrame = [self] {
        QElapsedTimer sincePaint;
        sincePaint.start();
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, sincePaint] {
                    if (self)
                        self->confirmFirstFrame(sincePaint);
                },
                Qt::QueuedConnection);
    };
    view->onActivity = [self] {
        if (self)
            self->resetInactivity();
    };
    const QPointer<SelectionView> weakView(view);
    panel->undoMark = [weakView] { return weakView && weakView->undoLastMark(); };
    panel->toolKey = [weakView](int index) { return weakView && weakView->chooseToolByKey(index); };
    panel->onGrabRefused = [self](const QString& held) {
        if (self)
            self->abandon(QStringLiteral("the %1 is held by another application").arg(held));
    };

    panel->showOn(screen, int(m_timings.grabPatience.count()));
    if (!m_pending)
        return result; // the grabs were refused at once
    view->setFocus(Qt::OtherFocusReason);

    const QPoint pointer = view->mapFromGlobal(QCursor::pos(screen));
    if (view->rect().contains(pointer))
        view->setPointer(QPointF(pointer), QGuiApplication::queryKeyboardModifiers());
    view->fadeIn(int(m_timings.fade.count()));

    // The box tool snaps to other applications' elements while the setting
    // is on and this program may read them.
    if (m_prefs->smartBox() && m_desktop.permissionProbe && m_desktop.permissionProbe()->accessibility())
        view->setElementChainSource(ElementProbe::source(Platform::accessibilityTree(), desktop));

    m_lifetimeTimer.start(m_timings.lifetime);
    resetInactivity();
    logInfo(Log::Category::capture,
            QStringLiteral("overlay shown · ") + (multiRegion ? QStringLiteral("multi-region") : QStringLiteral("single")));
    if (multiRegion && m_voice)
        wireVoice();
    return result;
}

void SelectionOverlayController::confirmFirstFrame(QElapsedTimer sincePaint)
{
    auto logFrame = [sincePaint](bool handled) {
        // Without an answer the paint is all that is known.
        logInfo(Log::Category::capture,
                handled ? QStringLiteral("overlay first frame painted · on the screen %1 ms after its paint")
                              .arg(sincePaint.elapsed())
                        : QStringLiteral("overlay first frame painted"));
    };
    if (m_desktop.whenDisplayed)
        m_desktop.whenDisplayed(this, std::move(logFrame));
    else
        logFrame(false);
}

QList<SelectedRegion> SelectionOverlayController::currentAreas() const
{
    return m_view ? m_view->regionsForCommit() : QList<SelectedRegion>{};
}

void SelectionOverlayController::cancel(CloseReason reason)
{
    finish(reason == CloseReason::retrigger ? currentAreas() : QList<SelectedRegion>{}, reason);
}

void SelectionOverlayController::resetInactivity()
{
    if (!m_pending)
        return;
    m_inactivityTimer.start(m_timings.inactivity);
}

void SelectionOverlayController::finish(const QList<SelectedRegion>& areas, CloseReason reason)
{
    OverlayVoice* dictation = m_dictation;
    if (!dictation) {
        close(areas, reason);
        return;
    }
    if (!areas.isEmpty() && dictation->isDelivering()) {
        // The overlay stays usable until the last phrase is in its note.
        if (m_finishing)
            return;
        m_finishing = true;
        const QPointer<SelectionOverlayController> self(this);
        auto done = [self, areas, reason] {
            if (!self)
                return;
            if (self->m_view)
                self->close(self->m_view->regionsForCommit(), reason);
            else
                self->close(areas, reason);
        };
        dictation->stop(true).then(this, done).onCanceled(this, done);
        return;
    }
    dictation->stop(false);
    close(areas, reason);
}

void SelectionOverlayController::closeWindow()
{
    m_inactivityTimer.stop();
    m_lifetimeTimer.stop();
    if (m_panel) {
        m_panel->dismiss();
        // Not at once: the close may come from inside one of the view's own
        // event handlers.
        if (m_view)
            m_view->deleteLater();
        keepPanel(m_panel);
    }
    m_panel = nullptr;
    m_view = nullptr;
}

void SelectionOverlayController::handOffIsland(bool expectingMessage)
{
    if (!m_view || !m_screenFacts)
        return;
    NotchShapeView* top = m_view->notchView();
    if (m_view->notch() && top && !top->isHidden() && m_view->islandAlpha() > 0.9 && top->form())
        NotchHUD::shared().handOff(*top->form(), *m_screenFacts, expectingMessage);
    NotchShapeView* bottom = m_view->bottomView();
    if (m_view->notchDown() && bottom && !bottom->isHidden() && bottom->form())
        NotchHUD::shared().handOffBottom(*bottom->form(), *m_screenFacts);
}

void SelectionOverlayController::close(const QList<SelectedRegion>& areas, CloseReason reason)
{
    if (m_pending)
        handOffIsland(!areas.isEmpty());
    closeWindow();
    // A second close logs nothing and resumes nothing.
    if (!m_pending)
        return;
    m_pending = false;
    logInfo(Log::Category::capture,
            QStringLiteral("overlay closed: %1 · %2 area(s)").arg(toString(reason)).arg(areas.size()));
    m_promise.addResult(areas);
    m_promise.finish();
}

void SelectionOverlayController::abandon(const QString& why)
{
    closeWindow();
    if (!m_pending)
        return;
    m_pending = false;
    if (m_dictation && m_dictation->isDelivering())
        m_dictation->stop(false);
    Log::write(Log::Level::error, Log::Category::capture, QStringLiteral("overlay closed: %1").arg(why));
    m_promise.addResult(QList<SelectedRegion>{});
    m_promise.finish();
}

void SelectionOverlayController::wireVoice()
{
    m_dictation = m_voice;
    const Trigger trigger = m_prefs->trigger();
    if (trigger.isDoubleTap())
        m_tapKeyName = displayName(trigger.key);
    m_micOnTap = m_tapKeyName ? m_prefs->micOnTap() : false;
    m_view->setTapKeyName(m_tapKeyName.value_or(QString()));
    // Until a dictation runs, the view shows what voice could do now.
    m_view->setVoiceStatus(m_dictation->availability());

    const QPointer<SelectionOverlayController> self(this);
    const QPointer<OverlayVoice> voice(m_dictation);
    if (!m_micOnTap) {
        // The microphone opens at the first press that starts selecting.
        m_view->onSelectionBegan = [self] {
            if (self && self->m_dictation && !self->m_dictation->isDelivering())
                self->startDictation();
        };
    }
    m_view->onAreaChosen = [voice](const QUuid& area) {
        if (voice)
            voice->adoptPending(area);
    };
    m_view->onUserEdit = [voice](const QUuid& area) {
        if (voice)
            voice->restart(area);
    };
}

void SelectionOverlayController::startDictation()
{
    if (!m_dictation || !m_view)
        return;
    // Voice off, no microphone permission or no speech model: the overlay
    // works on without voice.
    if (!m_dictation->isAvailable())
        return;
    const QPointer<SelectionOverlayController> self(this);
    const QPointer<SelectionView> view(m_view);
    m_dictation->start(
        [view]() -> std::optional<QUuid> { return view ? view->activeRegionID() : std::nullopt; },
        [self, view](const std::optional<QUuid>& area, int chunk, const QString& text) {
            if (view)
                view->applyDictation(text, chunk, area);
            // Speech is activity.
            if (self)
                self->resetInactivity();
        },
        [view](VoiceStatus status) {
            if (view)
                view->setVoiceStatus(status);
        });
}

void SelectionOverlayController::toggleMicrophone()
{
    if (!m_dictation || !m_tapKeyName || m_finishing || !m_pending)
        return;
    resetInactivity();
    if (m_dictation->isMicrophoneOpen()) {
        logInfo(Log::Category::voice, QStringLiteral("tap → microphone off"));
        m_dictation->pause();
        return;
    }
    if (!m_view || m_view->model().regions().isEmpty()) {
        logInfo(Log::Category::voice, QStringLiteral("tap ignored: no area yet"));
        return;
    }
    logInfo(Log::Category::voice, QStringLiteral("tap → microphone on"));
    if (!m_dictation->isDelivering())
        startDictation();
    else
        m_dictation->openMicrophone();
}

} // namespace tolvan
