#pragma once

#include "app/MailboxPoll.h"
#include "app/OpenRouter.h"
#include "app/ReachableOverAlerts.h"
#include "app/ReviewerNews.h"
#include "capture/HotKey.h"
#include "core/AppMode.h"
#include "settings/OnboardingStep.h"
#include "settings/SettingsView.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

class QRect;
class QTimer;

namespace tolvan {

class ActiveWindowWatch;
class Platform;
class AppMenuActions;
class AppShortcuts;
class ProjectActions;
class ReviewActions;
class InviteActions;
class EditsActions;
struct Invite;
class SettingsWindow;
class HostWindow;
class WelcomeWindow;
class DictationController;
class TaskbarPresence;
class HiddenIconOffer;
class MailboxPoller;
class TrayIcon;
class MenuPanel;
class NotchLauncher;
class PageService;
class PinnedFrame;
class DialogSecretReview;
class PermissionProbe;
class PermissionWatcher;
class ScreenshotService;
class TriggerMonitor;
struct Trigger;
namespace ElementProbe {
class Preparer;
}

// The spine of the process: it owns the long-lived services, wires them to
// each other at launch in a fixed order, connects the trigger and delete
// keys to the capture service, answers the requests to open links and
// files, and quits cleanly. One per process, made by main() before the
// event loop runs; main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Makes the capture service (the X11 backend with the selection
    // overlay), the permission watcher, both key monitors and the note key;
    // starts nothing.
    // Hands the platform's services to the process-wide objects that use
    // them (device facts, the device keys, the kit's window cut, the capture
    // self-test). Once per process, before anything asks them; tests hand
    // their own.
    static void handPlatformServices(Platform& platform);

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The running delegate, set at the start of launching; none before and
    // once it is gone.
    static AppDelegate* current();

    // The launch sequence; runs once.
    void applicationDidFinishLaunching();
    // Links of the "tolvan" scheme and edits packages, in order.
    void open(const QList<QUrl>& urls);
    // The program was started again, or its taskbar entry activated.
    void reopen();
    // The quit path; runs once however often it is called.
    void applicationWillTerminate();
    // Starts a new copy once this one has exited, then quits (a changed
    // interface language takes effect so).
    void relaunch();

    // (Re)starts the trigger and delete keys from the current settings: at
    // launch, when accessibility is granted and when the keys change.
    void startTrigger();
    // The trigger key fired; `otherHeld`: the other modifier was held with it.
    void triggerFired(bool otherHeld);
    // The note key, the menu's and the island's note item: opens a note
    // without a screenshot, or saves the open one.
    void noteKeyPressed();
    // A committed note without a screenshot; `app` was in front when the bar opened.
    void saveTextNote(const QString& text, const std::optional<QString>& app);
    // The one dictation controller: the overlay, the note bar and the menu share it.
    DictationController& dictation() { return *m_dictation; }

    ScreenshotService& service() { return *m_service; }
    PermissionWatcher& permissions() { return *m_permissions; }
    const TriggerMonitor& monitor() const { return *m_monitor; }
    const TriggerMonitor& deleteMonitor() const { return *m_deleteMonitor; }
    OpenRouter& router() { return m_router; }
    // The island's launcher once the launch made it; none before.
    NotchLauncher* launcher() const { return m_launcher.get(); }

    // The pinned area's frame; its rectangle is what the trigger shoots.
    PinnedFrame& pinned() { return *m_pinned; }
    // Lets the user choose an area in the overlay and pins it.
    void pinArea();
    // Removes the pinned area.
    void unpinArea();
    // "right Super ×2 — take it · with Alt — the ordinary selection": how a
    // pinned area is shot, for the trigger.
    static QString pinHint(const Trigger& trigger);

    // Opens the tray's menu panel at `anchor` (the icon's rectangle; empty:
    // at the pointer), or closes it when open. The panel is made on first use.
    void toggleMenuPanel(const QRect& anchor);
    // The reopen answer (a bare second launch, the taskbar entry): the menu
    // panel beside the tray icon when it is seen, else near the top right
    // of the screen under the pointer; closes it when open.
    void togglePanel();
    // The tray icon main() made; the icon placement asks it where it is.
    void setTrayIcon(TrayIcon* tray);
    // A taskbar menu pick ("--taskbar-action=<raw>"): the launcher item it names.
    void pickTaskbarAction(const QString& raw);

    // The settings window, made on first use and kept when closed: on
    // `page` when given (and listed in the mode), else on the page it shows.
    void showSettings(std::optional<SettingsView::Page> page = std::nullopt);
    // None until first opened.
    SettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }
    // Content for a settings page that lives elsewhere (the reviewers page),
    // for the window now and for one made later.
    void setSettingsPageFactory(SettingsView::Page page, SettingsView::PageFactory factory);
    // The first-run walkthrough. A visible window only comes forward and
    // keeps its step; otherwise a new window with a fresh view opens at
    // `step`, or at the stored step when none is given.
    void showWelcome(std::optional<OnboardingStep> step = std::nullopt);
    // None until first opened; kept (hidden) when closed.
    WelcomeWindow* welcomeWindow() const { return m_welcomeWindow.get(); }
    // Whether the walkthrough is on the screen now.
    bool welcomeVisible() const;
    // The launch's walkthrough: at the stored step until it has been seen
    // (or once after a restart that asked for it), else at the permissions
    // step while one is missing, else nothing.
    void openWelcomeAtLaunch();
    // The edits windows; the review screens set the openers. Unset, a call
    // only logs that the window is not available yet.
    std::function<void()> inboxOpener;
    std::function<void()> myEditsOpener;
    void showInbox();
    void showMyEdits();
    // The "My edits" window; none until first opened, kept when closed.
    QWidget* myEditsWindow() const { return m_myEditsWindow.get(); }

    // Mode, project and skill actions of the menu, the island and the
    // settings (see ProjectActions).
    ProjectActions& projects();
    void setMode(AppMode mode);
    void switchModeFromIsland();
    void switchProject(const std::optional<QString>& folder);
    void chooseProject();
    void moveLastSession(const QString& project);
    void moveLastSessionToChosenFolder();
    void installSkill(const QString& folder);

    // The reviewer's draft and sent edits (see ReviewActions).
    ReviewActions& review();
    void showSendWindow();
    void clearDraft();
    void addEarlierShots();
    void offerEarlierShots(const Invite& invite);
    // The send window, none before the first opening; kept when closed.
    QWidget* sendWindow() const;

    // Invites (see InviteActions): taking a link on the reviewer's side,
    // making one on the maker's.
    InviteActions& invites();
    void acceptInvite(const QString& text);
    void addInviteFromClipboard();
    void makeInvite();

    // The window in which the user writes to the developer: a visible one
    // comes forward, else a new window with a fresh form opens. Offered only
    // where the build can seal and deliver to the developer.
    void showDeveloperFeedback();
    static bool developerFeedbackAvailable();
    // None before the first opening; kept (hidden) when closed.
    QWidget* developerFeedbackWindow() const;

    // The maker's received edits and the "Edits" window (see EditsActions).
    EditsActions& edits();

    // The news of the reviewer's sent edits, as the sent items deliver it.
    static void tellReviewer(const QList<ReviewerNews::Item>& news);
    // The poll of the mailbox; none when no mailbox is there.
    MailboxPoller* mailboxPoller() const { return m_mailbox.get(); }
    // The one-time tips, a moment after a saved shot.
    void hintAfterShot();

private:
    // While the smart box is on and this program may read other
    // applications, the front application and every one that becomes
    // active are prepared for the element probe; otherwise the watch goes.
    void prepareElementProbe();
    void deleteFired();
    void startCleanup();
    // The mailbox poll, when a mailbox is installed and usable.
    void startMailbox();
    // The first package a poll pass received.
    void announceEdits(const MailboxPoll::Item& item);
    // Schedules hintAfterShot() after each saved shot.
    void watchForHints();
    // Opening package files and the "Edits" window go to the edits actions.
    void startEdits();
    // The island's launcher: its callbacks, the capture service's use
    // counter, then its start.
    void startNotch();
    // The pinned frame's callbacks, and the area stored last time.
    void setUpPinnedArea();
    // Ctrl+, in every window of the program.
    void startShortcuts();
    // The taskbar entry, the hidden-icon offer and the taskbar menu.
    void startIconPlacement();
    // Links of the "tolvan" scheme to the invite actions, and the reviewers
    // page of the settings.
    void startInvites();
    // Once a token sealed under another at-rest key turns up while this run
    // keeps its keys as files by choice and the desktop's keyring holds
    // Tolvan's keys: logged and told, once per run.
    static void watchForeignTokens(Platform& platform);
    // Sets myEditsOpener to openMyEdits().
    void startMyEdits();
    // Raises a visible "My edits" window, else makes a new one and fetches
    // the replies once.
    void openMyEdits();

    // The loaded platform, asked once: its services are handed from here
    // to what uses them.
    Platform& m_platform;
    // Made first and gone last: the capture service and its note bar use it.
    std::unique_ptr<DictationController> m_dictation;
    std::unique_ptr<ScreenshotService> m_service;
    // The dialog that asks which secrets to hide; the service asks it.
    DialogSecretReview* m_secretReview = nullptr;
    // The page flows the service runs; they go before it.
    std::unique_ptr<PageService> m_pageService;
    std::unique_ptr<PermissionWatcher> m_permissions;
    std::unique_ptr<TriggerMonitor> m_monitor;
    std::unique_ptr<TriggerMonitor> m_deleteMonitor;
    HotKey m_noteHotKey; // id 1
    // Asked afresh by startTrigger(): the watcher runs its grant callback
    // before it publishes the new value.
    std::unique_ptr<PermissionProbe> m_trust;
    std::unique_ptr<ElementProbe::Preparer> m_probePreparer;
    std::unique_ptr<ActiveWindowWatch> m_activationObserver;
    OpenRouter m_router;
    std::unique_ptr<NotchLauncher> m_launcher;
    std::unique_ptr<PinnedFrame> m_pinned;
    // The panel's content calls the actions: the panel goes first.
    std::unique_ptr<AppMenuActions> m_menuActions;
    std::unique_ptr<MenuPanel> m_menuPanel;
    // The tray icon and the menu panel stay within reach of an open alert.
    std::unique_ptr<ReachableOverAlerts> m_reachable = std::make_unique<ReachableOverAlerts>();
    // The taskbar entry and the offer to show it when the tray icon is hidden.
    std::unique_ptr<TaskbarPresence> m_taskbar;
    std::unique_ptr<HiddenIconOffer> m_iconOffer;
    QPointer<TrayIcon> m_tray;
    // The settings window shows the launcher's order and the watcher: it
    // goes before them.
    std::unique_ptr<ProjectActions> m_projects;
    std::unique_ptr<ReviewActions> m_review;
    std::unique_ptr<InviteActions> m_invites;
    std::unique_ptr<QWidget> m_myEditsWindow;
    QFuture<void> m_myEditsFetch;
    std::unique_ptr<EditsActions> m_edits;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<WelcomeWindow> m_welcomeWindow;
    std::unique_ptr<HostWindow> m_feedbackWindow;
    std::unique_ptr<AppShortcuts> m_shortcuts;
    QHash<int, SettingsView::PageFactory> m_settingsFactories;
    QTimer* m_cleanupTimer = nullptr;
    std::unique_ptr<MailboxPoller> m_mailbox;
    QMetaObject::Connection m_hintWatch;
    QFuture<void> m_warmUp;
    bool m_launched = false;
    bool m_terminated = false;

    static QPointer<AppDelegate> s_current;
};

} // namespace tolvan
