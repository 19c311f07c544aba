/*
 * Builds the application's capture stack from the platform's parts and wires it to the
 * process-wide stores. The constructor creates the dictation controller first, then the capture
 * backend and overlay that use it, moves the backend into the screenshot service, and layers the
 * page service, permissions, trigger monitors and pinned frame on top.
 * applicationDidFinishLaunching runs once, guarded by m_launched: it hands callbacks to the shared
 * stores and then starts the trigger, cleanup, island launcher, pinned area and the rest in order.
 * applicationWillTerminate runs once, guarded by m_terminated, and stops everything that could
 * still log before writing "quit" and flushing the log. Callbacks hold a QPointer to the delegate,
 * so those that need it do nothing once it is gone.
 */
#include "app/AppDelegate.h"

#include "app/AppMenuActions.h"
#include "app/AppShortcuts.h"
#include "app/InboxTranscriber.h"
#include "app/MailboxPoller.h"
#include "app/ModalClose.h"
#include "app/ProjectActions.h"
#include "review/InviteActions.h"
#include "review/EditsActions.h"
#include "review/ReviewActions.h"
#include "app/Relaunch.h"
#include "app/SettingsWindow.h"
#include "app/StandaloneNote.h"
#include "app/TaskbarPresence.h"
#include "app/TriggerRequest.h"
#include "app/WelcomeWindow.h"
#include "capture/CaptureDiagnostics.h"
#include "capture/ElementProbe.h"
#include "capture/PlatformTextRecognizer.h"
#include "capture/ScreenshotService.h"
#include "capture/ShotNoteBar.h"
#include "capture/StoredContext.h"
#include "capture/TriggerMonitor.h"
#include "capture/X11CaptureBackend.h"
#include "core/Clock.h"
#include "core/Device.h"
#include "core/HotKeyChoice.h"
#include "core/InboxCounts.h"
#include "core/L10n.h"
#include "core/Log.h"
#include "core/LoginItem.h"
#include "core/Notify.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/StartupReport.h"
#include "core/Toast.h"
#include "core/Updates.h"
#include "exchange/DeviceKeys.h"
#include "exchange/RecipientStore.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "inbox/InboxCountsFeed.h"
#include "inbox/SentStore.h"
#include "island/IslandScreens.h"
#include "island/NotchHUD.h"
#include "island/NotchLauncher.h"
#include "island/NotchLauncherSeam.h"
#include "menu/HiddenIconOffer.h"
#include "menu/MenuBarContent.h"
#include "menu/MenuPanel.h"
#include "overlay/DialogSecretReview.h"
#include "overlay/PageWindows.h"
#include "overlay/PinnedFrame.h"
#include "overlay/PinnedView.h"
#include "overlay/SelectionOverlayInstall.h"
#include "page/PageService.h"
#include "platform/ActiveWindowWatch.h"
#include "platform/AudioInput.h"
#include "platform/PermissionProbe.h"
#include "platform/Platform.h"
#include "platform/PointerWatch.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowList.h"
#include "secrets/SecretScanner.h"
#include "session/Agent.h"
#include "session/ContextProbe.h"
#include "session/Delivery.h"
#include "session/ImageBudget.h"
#include "session/PasteboardWriter.h"
#include "session/Preset.h"
#include "session/SessionCleanup.h"
#include "session/SkillWriter.h"
#include "settings/AboutPage.h"
#include "speech/DictationController.h"
#include "stats/StatsShare.h"
#include "stats/StatsStore.h"
#include "ui/PanelCut.h"
#include "voice/NoteBar.h"

#include <QDesktopServices>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent>

#include <chrono>

namespace tolvan {

// Set in applicationDidFinishLaunching; as a QPointer it reads null once the delegate is
// destroyed, so current() never hands out a dangling pointer.
QPointer<AppDelegate> AppDelegate::s_current;

namespace {

// Interval between cleanup runs after the one at startup, so four runs a day.
constexpr std::chrono::hours cleanupInterval{6};

// Names every agent in allAgents and every built-in preset id, for StartupReport::write at launch.
StartupReport::Catalog catalog()
{
    StartupReport::Catalog known;
    for (Agent agent : allAgents)
        known.agents.append(toString(agent));
    for (const Preset& preset : Preset::builtIn())
        known.presetIds.append(preset.id);
    return known;
}

// The geometry of each connected screen in Qt's logical coordinates, for TriggerRequest::choose to
// weigh against the pinned area.
QList<QRectF> screenGeometries()
{
    QList<QRectF> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(QRectF(screen->geometry()));
    return screens;
}

// What the loaded platform family is and, one line each, what it cannot do:
// a log from a machine without a desktop says so instead of failing later.
void logPlatform(const Platform& platform)
{
    const Platform::Choice& choice = platform.choice();
    // An error from choosing the family is logged first at error level; the name and reason follow
    // either way.
    if (!choice.error.isEmpty())
        Log::write(Log::Level::error, Log::Category::app, QStringLiteral("platform: ") + choice.error);
    Log::write(Log::Level::info, Log::Category::app,
               QStringLiteral("platform: %1 (%2)").arg(platform.name(), choice.reason));
    // Each service the platform lacks gets its own error line, so two missing services give two
    // lines after the info line.
    for (const Platform::Unavailable& missing : platform.unavailable())
        Log::write(Log::Level::error, Log::Category::app,
                   QStringLiteral("platform: %1 not available: %2").arg(missing.service, missing.reason));
}

void runCleanup(const Trash& trash)
{
    // Runs only while the preference is above zero; it is read again on every call, so a change
    // applies at the next tick of the cleanup timer.
    if (const qint64 days = Preferences::shared().cleanReadAfterDays(); days > 0)
        SessionCleanup::run(days, Preferences::shared(), Clock::system(), trash);
}

} // namespace

// Hands process-wide parts the platform's facts, keyring and shapes; the probe maker captures
// `platform` by reference, so the platform must outlive every later call of it.
void AppDelegate::handPlatformServices(Platform& platform)
{
    Device::setSystem(platform.systemFacts());
    DeviceKeys::shared().restart(platform.keyring());
    watchForeignTokens(platform);
    PanelCut::setShapes(platform.panelShapes());
    CaptureDiagnostics::setPermissionProbeMaker([&platform] { return platform.permissionProbe(); });
}

// Platform getters are wrapped in lambdas capturing the platform by reference, so the service is
// fetched each time such a lambda runs rather than once here.
AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , m_platform(Platform::shared())
    , m_noteHotKey([&platform = m_platform] { return platform.globalKeys(); }, 1)
{
    Platform& platform = m_platform;
    // What lies under an area and which application is in front, for every
    // capture from here on.
    ContextProbe::useDesktop(platform.windowList(), platform.desktopApps());
    // Made first because the capture backend, the overlay and every NoteBar take this controller.
    m_dictation = std::make_unique<DictationController>(DictationController::PlatformParts{
        [&platform] { return platform.audioInput(); }, [&platform] { return platform.permissionProbe(); }});
    auto backend = std::make_unique<X11CaptureBackend>(
        X11CaptureBackend::Desktop{platform.screenGrabber(), [&platform] { return platform.syncApplicationConnection(); }},
        m_dictation.get());
    backend->prepareFreeze();
    installSelectionOverlay(
        *backend,
        OverlayDesktop{platform.windowList(), [&platform] { return platform.permissionProbe(); },
                       [&platform](QObject* context, std::function<void(bool)> handled) {
                           platform.whenApplicationConnectionHandled(context, std::move(handled));
                       }},
        m_dictation.get());
    // Text recognition for the secret scan and the overlay's words, and the
    // dialog that asks which secrets to hide (it outlives the service: it
    // goes when this object's QObject part does).
    auto recognizer = std::make_shared<PlatformTextRecognizer>(platform.textReader());
    // One recognizer is shared by the backend and the service; it is set on the backend before the
    // backend is moved into the service.
    backend->setTextRecognizer(recognizer);
    // `backend` is moved in here, so every use of it comes before this line.
    m_service = std::make_unique<ScreenshotService>(
        std::move(backend), nullptr, nullptr, nullptr,
        ScreenshotService::Desktop{platform.permissionProbe(), &platform.soundPlayer(), &platform.trash()});
    // Each call makes a fresh NoteBar over the shared dictation controller; noteKeyPressed
    // dynamic_casts the service's bar to NoteBar, so a bar of another type gets no standalone
    // note.
    m_service->setNoteBarMaker([this] { return std::make_unique<NoteBar>(*m_dictation, m_platform.windowStates()); });
    m_service->setTextRecognizer(recognizer);
    auto* secretReview = new DialogSecretReview(platform.windowFocus());
    connect(this, &QObject::destroyed, [secretReview] { delete secretReview; });
    m_service->setSecretReview(secretReview);
    // Kept so applicationWillTerminate can cancel a review still on screen.
    m_secretReview = secretReview;
    // The page service takes the screenshot service and the platform by reference; its windows are
    // installed before the service learns its page flows.
    m_pageService = std::make_unique<PageService>(*m_service, Preferences::shared(), platform);
    installPageWindows(*m_pageService);
    m_service->setPageFlows(m_pageService.get());
    m_permissions = std::make_unique<PermissionWatcher>(platform.permissionProbe(), Preferences::shared(),
                                                        Clock::system());
    // Both monitors share one key source; the delete monitor gets a trigger in startTrigger only
    // when a delete trigger is set.
    const auto keys = [&platform] { return platform.globalKeys(); };
    m_monitor = std::make_unique<TriggerMonitor>(keys);
    m_deleteMonitor = std::make_unique<TriggerMonitor>(keys);
    // Asked about accessibility by startTrigger and prepareElementProbe.
    m_trust = platform.permissionProbe();
    m_pinned = std::make_unique<PinnedFrame>(platform.panelShapes(), platform.windowStates());
    // The message after a shot goes to the island, which lies above the
    // capture service.
    m_service->setHud([](const ScreenshotService::HudMessage& message, double seconds) {
        // Maps the service's message onto the island's fields and returns what the island's show()
        // returns.
        return NotchHUD::shared().show({message.title, message.detail, NotchHUD::thumbnail(message.thumbnail),
                                        message.check, message.lead},
                                       seconds);
    });
}

AppDelegate::~AppDelegate()
{
    // Waits for the secret-rule warm-up so the background task cannot run past the delegate; the
    // launcher leaves the seam only if it is still the one installed, so another installed since
    // is left alone.
    m_warmUp.waitForFinished();
    if (m_launcher && NotchLauncherSeam::installed() == m_launcher.get())
        NotchLauncherSeam::install(nullptr);
}

AppDelegate* AppDelegate::current()
{
    // Null before launch and after the delegate is destroyed.
    return s_current.data();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // A second call does nothing, so callbacks and timers are never installed twice.
    if (m_launched)
        return;
    m_launched = true;
    QPointer<AppDelegate> weak(this);

    s_current = this;
    // Written before anything else starts, from the permissions as they stand at launch.
    StartupReport::write(*m_permissions, catalog(), m_platform.systemFacts());
    logPlatform(m_platform);
    Preferences::shared().rememberReviewUse();
    // tellReviewer is static, so this lambda needs no delegate and captures nothing.
    SentStore::shared().onNews = [](const QList<SentStore::News>& news) {
        AppDelegate::tellReviewer(ReviewerNews::items(news));
    };

    // The layers below the review exchange learn its current recipient here.
    ImageBudget::setCurrentInviteProvider([]() -> std::optional<ImageBudget::InviteChoice> {
        const std::optional<Invite> invite = RecipientStore::shared().current();
        // No current invite gives nullopt to the caller, not a default agent and preset.
        if (!invite)
            return std::nullopt;
        return ImageBudget::InviteChoice{invite->agent, invite->preset};
    });
    Preferences::shared().setCurrentInviteIdProvider([]() -> std::optional<QString> {
        const std::optional<Invite> invite = RecipientStore::shared().current();
        if (!invite)
            return std::nullopt;
        return invite->id();
    });
    // Each counter forwards its numbers unchanged to the matching StatsStore add call.
    m_service->sessions().setSeriesCounter([](const QDateTime& readAt) { StatsStore::shared().addSeries(readAt); });
    m_dictation->setCharsCounter([](qint64 count) { StatsStore::shared().addChars(count); });
    m_service->setShotCounter([](qint64 areas, qint64 tokensSaved, double seconds, qint64 secrets) {
        StatsStore::shared().addShot(areas, tokensSaved, seconds, secrets);
    });
    // The secret rules compile on first use; doing that now keeps the cost
    // away from the first shot. Kept, so that quitting waits for it.
    m_warmUp = QtConcurrent::run([] { SecretScanner::hits(u"warm up"); });

    // Granting accessibility restarts the trigger; startTrigger stops both monitors first, so
    // repeated grants never start them twice.
    m_permissions->onAccessibilityGranted = [weak] {
        if (weak)
            weak->startTrigger();
    };
    // A request that X11 cannot grant: say what to do, over the window that
    // asked (the settings or the walkthrough), without waiting for an answer.
    connect(m_permissions.get(), &PermissionWatcher::helpRequested, this, [](PermissionWatcher::Pane pane) {
        // Opened modeless and deleted on close, so the handler returns at once; with no active
        // window the box has no parent.
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tolvan"), PermissionWatcher::helpText(pane),
                                    QMessageBox::Ok, QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    m_service->setPermissions(m_permissions.get());
    // A capture refused for want of the screen permission: the permissions
    // step for someone who has been through the walkthrough, else where
    // they left it.
    m_service->onScreenCaptureBlocked = [weak] {
        if (!weak)
            return;
        if (Preferences::shared().hasSeenWelcome())
            weak->showWelcome(OnboardingStep::permissions);
        else
            weak->showWelcome();
    };
    // Started only after its callbacks and the service hookup are set, so a change seen at once
    // already reaches them.
    m_permissions->start();
    LoginItem::applyDefaultOnce(Preferences::shared());
    Updates::shared().start();
    // The user's own check answers in a box over the window that asked.
    connect(&Updates::shared(), &Updates::answered, this,
            [](const Updates::Answer& answer) { AboutPage::showUpdateAnswer(answer, QApplication::activeWindow()); });
    // An update notification runs a check even once the delegate is gone, since it needs no
    // delegate; the others open windows through the delegate and are dropped then.
    Notify::shared().onOpen = [weak](Notify::Kind kind) {
        if (kind == Notify::Kind::update)
            Updates::shared().check();
        else if (kind == Notify::Kind::edits && weak)
            weak->showInbox();
        else if (kind == Notify::Kind::editDone && weak)
            weak->showMyEdits();
    };
    Notify::shared().start();
    // startNotch creates m_launcher, which the verdict hookup below and noteKeyPressed check for
    // before use.
    startTrigger();
    startCleanup();
    startNotch();
    startEdits();
    // The counts of waiting edits follow the inbox and the board from here on.
    InboxCountsFeed::start(InboxCounts::shared(), FeedbackInbox::shared(), BoardStore::shared());
    connect(&FeedbackInbox::shared(), &FeedbackInbox::verdictTold, this, [weak] {
        if (weak && weak->m_launcher)
            weak->m_launcher->refresh();
    });
    setUpPinnedArea();
    startMailbox();
    startShortcuts();
    startIconPlacement();
    startInvites();
    startMyEdits();
    openWelcomeAtLaunch();
    watchForHints();
    StatsShare::start();
    m_dictation->preload();
    // Browser packages left with spoken remarks not yet in text go on now
    // that the inbox can hear them.
    FeedbackInbox::transcribe = inboxTranscriber(*m_dictation);
    FeedbackInbox::shared().resumeWeb();
    // Only with a project URL set; the skill is rewritten only when it is outdated.
    if (const std::optional<QString> project = Preferences::shared().projectURL())
        SkillWriter::updateIfOutdated(*project);
}

void AppDelegate::open(const QList<QUrl>& urls)
{
    // URLs from the system go to the router unchanged.
    m_router.open(urls);
}

void AppDelegate::reopen()
{
    // Reopening the app toggles the panel once every permission is granted, else leads back to the
    // walkthrough.
    if (m_permissions->allGranted())
        togglePanel();
    else
        showWelcome();
}

void AppDelegate::relaunch()
{
    Relaunch::relaunch();
}

void AppDelegate::applicationWillTerminate()
{
    // Guarded by m_terminated, so a second quit notice neither dismisses twice nor writes "quit"
    // twice.
    if (m_terminated)
        return;
    m_terminated = true;
    // What the user has open ends as it does when it loses the keyboard or
    // is closed: a note with words in it is saved, a secret review still
    // unanswered cancels its shot.
    if (ShotNoteBar* note = m_service->noteBar(); note && note->isShown())
        note->dismiss(true, false);
    if (m_secretReview)
        m_secretReview->cancelShowing();
    // Everything that could still log is stopped first, so "quit" is the
    // log's last line, and the queue is written out before the process goes.
    m_monitor->stop();
    m_deleteMonitor->stop();
    m_permissions->stop();
    // The cleanup timer exists only after startCleanup has run, hence the null check.
    if (m_cleanupTimer)
        m_cleanupTimer->stop();
    // The mailbox may not exist yet, or may have no timer, hence both checks.
    if (m_mailbox && m_mailbox->timer())
        m_mailbox->timer()->stop();
    // Background work ends before the objects it uses go.
    m_warmUp.waitForFinished();
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("quit"));
    Log::flush();
}

void AppDelegate::prepareElementProbe()
{
    // With the smart box off or no accessibility, any window watch is dropped and nothing is
    // prepared; a preparer made earlier is kept.
    if (!Preferences::shared().smartBox() || !m_trust->accessibility()) {
        m_activationObserver.reset();
        return;
    }
    // Made once, for this process's pid, and reused on every later call.
    if (!m_probePreparer)
        m_probePreparer = std::make_unique<ElementProbe::Preparer>(Platform::accessibilityTree(),
                                                                  qint32(QCoreApplication::applicationPid()));
    Platform& platform = m_platform;
    // The window in front now is prepared at once; the watch below reports activations from here
    // on.
    if (const std::optional<WindowList::Window> front = platform.windowList().active())
        m_probePreparer->prepare(ElementProbe::appOf(*front, platform.desktopApps()), true);
    // One watch is enough: a later call with a watch in place returns here after preparing the
    // front window.
    if (m_activationObserver)
        return;
    m_activationObserver = platform.activeWindowWatch();
    // A platform without an active-window watch prepares only the front window at each call.
    if (!m_activationObserver)
        return;
    // Accessibility is asked again at each activation, since it may be withdrawn after the watch
    // started; the call above passes true because it was just checked.
    connect(m_activationObserver.get(), &ActiveWindowWatch::activated, this, [this](const WindowList::Window& window) {
        if (m_probePreparer)
            m_probePreparer->prepare(ElementProbe::appOf(window, m_platform.desktopApps()),
                                     m_trust->accessibility());
    });
}

void AppDelegate::startTrigger()
{
    // Both monitors stop first, so each call starts them afresh from the current preferences,
    // after a grant or a preference change alike.
    m_monitor->stop();
    m_deleteMonitor->stop();
    prepareElementProbe();
    // The note key needs no accessibility: it is a plain grab on the root window.
    const QPointer<AppDelegate> self(this);
    m_noteHotKey.registerKey(
        Preferences::shared().noteHotKey(), [self] {
            if (self)
                self->noteKeyPressed();
        });
    // Without accessibility the monitors stay stopped until a grant calls this again.
    if (!m_trust->accessibility()) {
        Log::write(Log::Level::info, Log::Category::trigger,
                   QStringLiteral("not started: no accessibility permission"));
        return;
    }
    QPointer<AppDelegate> weak(this);
    // Handed on through the event loop, so they run just after the key event
    // that caused them has been handled.
    m_monitor->onEscape = [weak] {
        QTimer::singleShot(0, weak, [weak] {
            if (weak)
                weak->m_service->cancelSelection(SelectionOverlay::CloseReason::globalEscape);
        });
    };
    m_monitor->onTap = [weak] {
        QTimer::singleShot(0, weak, [weak] {
            if (weak)
                weak->m_service->triggerTapped();
        });
    };
    m_monitor->onPaste = [weak] {
        QTimer::singleShot(0, weak, [weak] {
            if (weak)
                weak->m_service->pasteSeen();
        });
    };
    const Preferences& prefs = Preferences::shared();
    // otherHeld says whether another key was held with the trigger and goes on to triggerFired.
    m_monitor->start(prefs.trigger(), [weak](bool otherHeld) {
        if (weak)
            weak->triggerFired(otherHeld);
    });
    // Without a delete trigger the delete monitor stays stopped; with one, its escape, tap and
    // paste handlers are cleared so those act through the main monitor alone.
    if (const std::optional<Trigger> deleteTrigger = prefs.deleteTrigger()) {
        m_deleteMonitor->onEscape = nullptr;
        m_deleteMonitor->onTap = nullptr;
        m_deleteMonitor->onPaste = nullptr;
        // The bool is ignored: the delete key does the same whether or not another key was held.
        m_deleteMonitor->start(*deleteTrigger, [weak](bool) {
            if (weak)
                weak->deleteFired();
        });
    }
}

void AppDelegate::triggerFired(bool otherHeld)
{
    ModalClose::closeAll();
    // choose() weighs whether a capture is running, whether another key was held, the pinned
    // rectangle and the screens; its noteNear goes with the request.
    const TriggerRequest chosen =
        TriggerRequest::choose(m_service->isCapturing(), otherHeld, m_pinned->rect(), screenGeometries());
    m_service->capture(chosen.request, 0, chosen.noteNear);
}

void AppDelegate::noteKeyPressed()
{
    ModalClose::closeAll();
    // A capture in progress wins: the note key does nothing then.
    if (m_service->isCapturing())
        return;
    ShotNoteBar* open = m_service->noteBar();
    if (open && open->isShown()) {
        open->dismiss(true, true); // a second press saves, with the last phrase
        return;
    }
    auto* bar = dynamic_cast<NoteBar*>(open);
    // Only a NoteBar can open without a shot; any other bar, or none, ends here.
    if (!bar)
        return;
    // The front application is read before the bar is shown and carried through the callback to
    // saveTextNote.
    const std::optional<QString> app =
        StoredContext::of(ContextProbe::frontmost(), false, Preferences::shared()).app;
    Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("note without a screenshot: bar opened"));
    if (m_launcher)
        m_launcher->used(QStringLiteral("note"));
    const QPointer<AppDelegate> weak(this);
    // The callback holds weak and app by value, so it can outlive this call; text arriving after
    // the delegate is gone is dropped.
    bar->showStandalone([weak, app](const QString& text) {
        if (weak)
            weak->saveTextNote(text, app);
    });
}

void AppDelegate::saveTextNote(const QString& text, const std::optional<QString>& app)
{
    // A temporary StandaloneNote over the service's sessions does the saving.
    StandaloneNote(m_service->sessions(), Preferences::shared()).save(text, app);
}

void AppDelegate::deleteFired()
{
    // A dialog left open must not swallow the key.
    ModalClose::closeAll();
    m_service->deleteLastShot();
}

// --- The pinned area

void AppDelegate::setUpPinnedArea()
{
    PinnedFrame& frame = *m_pinned;
    // The badge is worked out from the current image budget each time the frame asks, so a new
    // budget shows at the next ask.
    frame.badgeText = [](QSize pixels) { return ImageBudget::current().badge(QSizeF(pixels)); };
    // Each change the frame reports is stored at once, and the block at the end of this method
    // shows the stored area again at the next launch.
    frame.onChange = [](const QRectF& area) { Preferences::shared().setPinnedArea(area); };
    QPointer<AppDelegate> weak(this);
    frame.onUnpin = [weak] {
        if (weak)
            weak->unpinArea();
    };
    // When the service freezes the screen, a shown pinned view flashes; with nothing pinned there
    // is no view and nothing happens.
    m_service->didFreeze = [weak] {
        if (weak && weak->m_pinned->view())
            weak->m_pinned->view()->flash();
    };
    if (const std::optional<QRectF> area = Preferences::shared().pinnedArea())
        frame.show(*area);
}

void AppDelegate::pinArea()
{
    QPointer<AppDelegate> weak(this);
    // Continues in this object's thread once the user has chosen; a cancelled selection gives
    // nullopt and changes nothing.
    m_service->selectAreaToPin().then(this, [weak](const std::optional<QRectF>& area) {
        if (!weak || !area)
            return;
        Preferences::shared().setPinnedArea(*area);
        weak->m_pinned->show(*area);
        // Sizes are logged as whole points, truncated: 120.7 by 80.2 logs as 120×80.
        Log::write(Log::Level::info, Log::Category::capture,
                   QStringLiteral("area pinned: %1×%2 pt").arg(qint64(area->width())).arg(qint64(area->height())));
        const QString title = tr("Area pinned");
        const QString detail = pinHint(Preferences::shared().trigger());
        // If the island does not show the message, a toast shows title and detail joined, for the
        // same 5 seconds.
        if (!NotchHUD::shared().show({title, detail, {}, false, std::nullopt}, 5))
            Toast::show(title + QStringLiteral(" · ") + detail, 5);
    });
}

void AppDelegate::unpinArea()
{
    m_pinned->hide();
    Preferences::shared().setPinnedAreaRaw(QString());
    Log::write(Log::Level::info, Log::Category::capture, QStringLiteral("area unpinned"));
}

QString AppDelegate::pinHint(const Trigger& trigger)
{
    const QString key = trigger.shownName();
    // The hint names the other modifier: Shift when the trigger is either Option key, Alt for any
    // other trigger key; a right Option trigger thus gives Shift.
    const bool optionKey = trigger.key == ModifierKey::leftOption || trigger.key == ModifierKey::rightOption;
    const QString other = optionKey ? tr("Shift") : tr("Alt");
    // L10n::format fills each %@ in turn: first the trigger's shown name, then the other key.
    return L10n::format(tr("%@ — take it · with %@ — the ordinary selection"), {key, other});
}

void AppDelegate::startCleanup()
{
    // One run at startup, then one per cleanupInterval.
    runCleanup(m_platform.trash());
    // The timer runs even while the cleanup is off, so turning it on takes
    // effect at the next tick without a restart.
    m_cleanupTimer = new QTimer(this);
    m_cleanupTimer->setInterval(cleanupInterval);
    // Each tick reads the preference again inside runCleanup.
    connect(m_cleanupTimer, &QTimer::timeout, this, [this] { runCleanup(m_platform.trash()); });
    m_cleanupTimer->start();
}

// --- The island's launcher

void AppDelegate::startNotch()
{
    Preferences& prefs = Preferences::shared();
    m_launcher = std::make_unique<NotchLauncher>(prefs, Clock::system(), IslandScreens::desktop());
    NotchLauncher& launcher = *m_launcher;
    QPointer<AppDelegate> weak(this);
    // What the island starts waits 0.25 s, so the island is gone from the
    // screen before a capture looks at it.
    const auto later = [weak](std::function<void(AppDelegate&)> action) {
        // The timer takes weak as its context and the check inside covers the same case, so an
        // action never runs on a gone delegate.
        QTimer::singleShot(250, weak, [weak, action] {
            if (weak)
                action(*weak);
        });
    };
    // Capture, page, page notes, note and pin wait through later; unpin, inbox, my edits, mode
    // switch and settings act at once.
    launcher.perform = [weak, later](LauncherItem item) {
        switch (item) {
        case LauncherItem::capture:
            later([](AppDelegate& d) { d.m_service->capture(CaptureRequest::interactive(), 0, std::nullopt); });
            return;
        case LauncherItem::page: later([](AppDelegate& d) { d.m_service->capturePage(0); }); return;
        case LauncherItem::pageNotes: later([](AppDelegate& d) { d.m_service->startPageReview(0); }); return;
        case LauncherItem::note: later([](AppDelegate& d) { d.noteKeyPressed(); }); return;
        case LauncherItem::pin:
            // Pin records its use before the area selection starts.
            later([](AppDelegate& d) {
                if (d.m_launcher)
                    d.m_launcher->used(QStringLiteral("pin"));
                d.pinArea();
            });
            return;
        case LauncherItem::unpin:
            if (weak)
                weak->unpinArea();
            return;
        case LauncherItem::edits:
            if (weak)
                weak->showInbox();
            return;
        case LauncherItem::myEdits:
            if (weak)
                weak->showMyEdits();
            return;
        case LauncherItem::buildMode:
        // Both mode items call the same switch.
        case LauncherItem::reviewMode:
            if (weak)
                weak->switchModeFromIsland();
            return;
        case LauncherItem::settings:
            if (weak)
                weak->showSettings();
            return;
        }
    };
    launcher.openNews = [weak](const LauncherNews& news) {
        switch (news.kind) {
        case LauncherNews::Kind::update: Updates::shared().check(); return;
        case LauncherNews::Kind::edits:
        case LauncherNews::Kind::returned:
            if (weak)
                weak->showInbox();
            return;
        case LauncherNews::Kind::checked:
            if (weak)
                weak->showMyEdits();
            return;
        case LauncherNews::Kind::blocked:
            if (weak)
                weak->showWelcome(OnboardingStep::permissions);
            return;
        }
    };
    // The file manager shows the session folder.
    launcher.openSeries = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    launcher.switchProject = [weak](const std::optional<QString>& folder) {
        if (weak)
            weak->switchProject(folder);
    };
    launcher.chooseProject = [weak] {
        if (weak)
            weak->chooseProject();
    };
    launcher.moveSeries = [weak](const std::optional<QString>& folder) {
        if (!weak)
            return;
        if (folder)
            weak->moveLastSession(*folder);
        else
            weak->moveLastSessionToChosenFolder();
    };
    // isBusy reads false once the delegate is gone and canCapture reads true then, so a gone
    // delegate never blocks the launcher.
    launcher.isBusy = [weak] { return weak && weak->m_service->isCapturing(); };
    launcher.canCapture = [weak] { return !weak || weak->m_permissions->allGranted(); };
    launcher.blockedReason = [weak]() -> std::optional<QString> {
        if (!weak)
            return std::nullopt;
        const PermissionWatcher& p = *weak->m_permissions;
        // Screen recording not granted, or granted already at launch: the user must allow it;
        // granted only since launch: what is left is a restart.
        if (!p.screenRecording() || p.screenRecordingAtLaunch())
            return QCoreApplication::translate("AppDelegate", "Tolvan cannot take screenshots yet — allow it");
        return QCoreApplication::translate("AppDelegate", "Restart Tolvan — screen capture works after a restart");
    };
    launcher.waitingUpdate = [] { return Updates::shared().waiting(); };
    launcher.inboxCounts = &InboxCounts::shared();
    launcher.hasRecipients = [] { return !RecipientStore::shared().recipients().isEmpty(); };
    launcher.sessions = &m_service->sessions();
    // The service reports each launcher use by kind; it reaches the launcher only while both the
    // delegate and the launcher exist.
    m_service->setLauncherUse([weak](const QString& kind) {
        if (weak && weak->m_launcher)
            weak->m_launcher->used(kind);
    });
    // The destructor takes it out of the seam again if it is still the one there.
    NotchLauncherSeam::install(&launcher);
    // Updates, permission changes and any change of screens refresh the launcher; with m_launcher
    // as context these connections end with the launcher.
    const auto refresh = [weak] {
        if (weak && weak->m_launcher)
            weak->m_launcher->refresh();
    };
    connect(&Updates::shared(), &Updates::waitingChanged, m_launcher.get(), refresh);
    connect(m_permissions.get(), &PermissionWatcher::screenRecordingChanged, m_launcher.get(), refresh);
    connect(m_permissions.get(), &PermissionWatcher::accessibilityChanged, m_launcher.get(), refresh);
    connect(qApp, &QGuiApplication::screenAdded, m_launcher.get(), refresh);
    connect(qApp, &QGuiApplication::screenRemoved, m_launcher.get(), refresh);
    connect(qApp, &QGuiApplication::primaryScreenChanged, m_launcher.get(), refresh);

    QString error;
    // Without a pointer watch the error is logged and the launcher still starts, with a null
    // watch.
    std::unique_ptr<PointerWatch> watch = m_platform.pointerWatch(&error);
    if (!watch)
        Log::write(Log::Level::error, Log::Category::app, QStringLiteral("notch: no pointer watch: ") + error);
    launcher.start(std::move(watch));
}

// --- The tray's menu panel

void AppDelegate::toggleMenuPanel(const QRect& anchor)
{
    // The panel and its actions are built on the first toggle and kept; later calls only toggle it
    // at the new anchor.
    if (!m_menuPanel) {
        m_menuActions = std::make_unique<AppMenuActions>(*this);
        MenuSources sources;
        sources.preferences = &Preferences::shared();
        sources.sessions = &m_service->sessions();
        sources.permissions = m_permissions.get();
        sources.recipients = &RecipientStore::shared();
        sources.counts = &InboxCounts::shared();
        sources.updates = &Updates::shared();
        sources.service = m_service.get();
        sources.developerFeedback = developerFeedbackAvailable();
        QPointer<AppDelegate> weak(this);
        // Read on each ask; the hookup below schedules a rebuild whenever preparing changes.
        sources.preparing = [weak] { return weak && weak->m_dictation->preparing(); };
        auto* content = new MenuBarContent(sources, *m_menuActions);
        connect(m_dictation.get(), &DictationController::preparingChanged, content,
                [content] { content->scheduleRebuild(); });
        // A capture closes the panel before it freezes the screen.
        content->onWindow = [weak](QWidget* window) {
            if (!weak || !window)
                return;
            // winId() creates the native window, so windowHandle() below is not null.
            window->winId();
            weak->m_service->menus().registerPanel(window->windowHandle());
        };
        m_menuPanel = std::make_unique<MenuPanel>(content);
        m_reachable->keep(m_menuPanel.get());
    }
    m_menuPanel->toggle(anchor);
}

} // namespace tolvan
