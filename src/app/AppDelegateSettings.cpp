// The delegate's settings window, its shortcut, and the mode, project and
// skill actions it hands to the menu, the island and the settings.
#include "app/AppDelegate.h"

#include "app/AppShortcuts.h"
#include "app/TaskbarPresence.h"
#include "app/ProjectActions.h"
#include "review/ReviewActions.h"
#include "app/SettingsWindow.h"
#include "app/StatusItemProbe.h"
#include "app/TrayIcon.h"
#include "capture/ScreenshotService.h"
#include "exchange/DeviceKeys.h"
#include "core/Log.h"
#include "core/LoginItem.h"
#include "core/Notify.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "core/Uninstall.h"
#include "core/Updates.h"
#include "island/NotchLauncher.h"
#include "menu/IconPlacement.h"
#include "platform/FileKeyring.h"
#include "platform/Keyring.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "settings/AboutPage.h"
#include "stats/StatsStore.h"

#include <QApplication>

namespace tolvan {

namespace {

// The accounts the device keys are kept under, per keyring service.
QStringList keyAccounts(const QString& service)
{
    // The identity service keeps two accounts, sign and seal; any other service keeps one, "key".
    // The key file paths and the keyring removal below both take their accounts from here, so they
    // name the same ones.
    if (service == Uninstall::identityService)
        return {QStringLiteral("sign"), QStringLiteral("seal")};
    return {QStringLiteral("key")};
}

// "Remove…" of the about page: the question in a box that is not waited
// for; on "Remove" the data goes and the process ends.
void askToRemoveProgram()
{
    // The identity key files in the default folder, one path per account, are handed to the
    // uninstall so those files go with the rest of the data.
    const FileKeyring files(FileKeyring::defaultFolder());
    QStringList identityFiles;
    for (const QString& account : keyAccounts(Uninstall::identityService))
        identityFiles << files.itemPath(Uninstall::identityService, account);
    const Uninstall::Paths paths = Uninstall::Paths::current(identityFiles);
    Uninstall::Hooks hooks;
    // Called by the uninstall with a service name; it removes each account of that service from
    // the platform keyring.
    hooks.removeService = [](const QString& service) {
        Keyring& keyring = Platform::shared().keyring();
        for (const QString& account : keyAccounts(service))
            keyring.remove(service, account);
    };
    // Asked with false, together with whether the program itself goes, judged from the executable
    // and home paths.
    const Uninstall::Question question =
        Uninstall::question(false, Uninstall::removesProgram(paths.executable, paths.home));
    // This returns at once; the callback runs later, only on Remove, so paths and hooks are copied
    // into it because the locals are gone by then.
    AboutPage::askToRemove(question, QApplication::activeWindow(), [paths, hooks] {
        // The keys go too, and no call unlocks the keyring: it may ask
        // first, once. The box has asked already.
        DeviceKeys::shared().whenReachable(QCoreApplication::instance(), [paths, hooks] {
            Uninstall::confirmAndRun(paths, hooks, [](const Uninstall::Question&) { return true; });
        });
    });
}

} // namespace

// The window is built once and kept; later calls only switch its page and bring it forward. Every
// callback in the sources holds a weak pointer, so one that runs after the delegate is gone does
// nothing.
void AppDelegate::showSettings(std::optional<SettingsView::Page> page)
{
    if (m_settingsWindow) {
        // Never built again: it keeps its page unless one is asked for, and
        // a page the mode does not list is dropped.
        if (page)
            m_settingsWindow->view().showPage(toString(*page));
        m_settingsWindow->bringForward();
        return;
    }
    const QPointer<AppDelegate> weak(this);
    SettingsView::Sources sources;
    sources.preferences = &Preferences::shared();
    sources.permissions = m_permissions.get();
    // Null while there is no launcher, and the settings then get no slot order.
    sources.launcherSlots = m_launcher ? &m_launcher->slotOrder() : nullptr;
    sources.dictation = m_dictation.get();
    sources.notify = &Notify::shared();
    sources.stats = &StatsStore::shared();
    sources.applyIconPlace = [weak] {
        if (weak && weak->m_taskbar)
            weak->m_taskbar->apply();
    };
    // False once the delegate is gone; otherwise decided from the saved icon place, the tray icon
    // and the screens.
    sources.iconHidden = [weak] {
        return weak && IconPlacement::hidden(Preferences::shared().iconPlaceRaw(),
                                             StatusItemProbe::icon(weak->m_tray.data()), StatusItemProbe::screens());
    };
    sources.openAtLogin = LoginItem::isEnabled();
    sources.updates = &Updates::shared();
    sources.removeProgram = [] { askToRemoveProgram(); };
    sources.trash = &m_platform.trash();
    sources.actions.onTriggerChanged = [weak] {
        if (weak)
            weak->startTrigger();
    };
    sources.actions.onRelaunch = [weak] {
        if (weak)
            weak->relaunch();
    };
    sources.actions.onChooseProject = [weak] {
        if (weak)
            weak->chooseProject();
    };
    sources.actions.onInstallSkill = [weak](const QString& folder) {
        if (weak)
            weak->installSkill(folder);
    };
    // The chosen folder, or nullopt, is passed to done unchanged; if the delegate is gone, done is
    // never called.
    sources.chooseFolder = [weak](const QString& startIn, std::function<void(const std::optional<QString>&)> done) {
        if (weak)
            weak->projects().chooseFolder(startIn, [done = std::move(done)](std::optional<QString> folder) {
                done(folder);
            });
    };
    sources.actions.showWelcome = [weak] {
        if (weak)
            weak->showWelcome();
    };
    // Where developer feedback is not available the action stays empty.
    if (developerFeedbackAvailable())
        sources.actions.showDeveloperFeedback = [weak] {
            if (weak)
                weak->showDeveloperFeedback();
        };
    m_settingsWindow = std::make_unique<SettingsWindow>(std::move(sources), page, m_platform.windowFocus());
    // Factories set before the window existed are kept under an int key; the cast turns each key
    // back into its page.
    for (auto factory = m_settingsFactories.cbegin(); factory != m_settingsFactories.cend(); ++factory)
        m_settingsWindow->view().setPageFactory(static_cast<SettingsView::Page>(factory.key()), factory.value());
    // The page asked for, now that every page it could be is listed.
    if (page)
        m_settingsWindow->view().showPage(toString(*page));
    m_settingsWindow->bringForward();
}

// The factory is stored for any window built later and also given to a window that exists now, so
// it takes effect whichever of this and showSettings runs first.
void AppDelegate::setSettingsPageFactory(SettingsView::Page page, SettingsView::PageFactory factory)
{
    m_settingsFactories.insert(int(page), factory);
    if (m_settingsWindow)
        m_settingsWindow->view().setPageFactory(page, std::move(factory));
}

// Until inboxOpener is set, the call only writes an info line to the log.
void AppDelegate::showInbox()
{
    if (!inboxOpener) {
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("edits window not available yet"));
        return;
    }
    inboxOpener();
}

void AppDelegate::showMyEdits()
{
    if (!myEditsOpener) {
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("my edits window not available yet"));
        return;
    }
    myEditsOpener();
}

void AppDelegate::startShortcuts()
{
    const QPointer<AppDelegate> weak(this);
    // Ctrl+, reaches the settings through a weak pointer, so a press after the delegate is gone
    // does nothing.
    m_shortcuts = std::make_unique<AppShortcuts>([weak] {
        if (weak)
            weak->showSettings();
    });
}

ProjectActions& AppDelegate::projects()
{
    // Made on first use over the shared preferences and the service's sessions; the capturing
    // check answers false once the delegate is gone.
    if (!m_projects) {
        const QPointer<AppDelegate> weak(this);
        m_projects = std::make_unique<ProjectActions>(
            Preferences::shared(), m_service->sessions(), [weak] { return weak && weak->m_service->isCapturing(); },
            m_platform.windowFocus());
    }
    return *m_projects;
}

// m_review is read directly, so changing mode never creates review actions only to close a window.
void AppDelegate::setMode(AppMode mode)
{
    // The send window shows a review draft, which the other mode does not
    // have.
    if (m_review)
        m_review->closeSendWindow();
    projects().setMode(mode);
}

void AppDelegate::switchModeFromIsland()
{
    projects().switchModeFromIsland();
}

void AppDelegate::switchProject(const std::optional<QString>& folder)
{
    projects().switchProject(folder);
}

void AppDelegate::chooseProject()
{
    projects().chooseProject();
}

void AppDelegate::moveLastSession(const QString& project)
{
    projects().moveLastSession(project);
}

void AppDelegate::moveLastSessionToChosenFolder()
{
    projects().moveLastSessionToChosenFolder();
}

void AppDelegate::installSkill(const QString& folder)
{
    projects().installSkill(folder);
}

} // namespace tolvan
