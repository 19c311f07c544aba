// The delegate's first-run walkthrough window and the actions it hands to it.
#include "app/AppDelegate.h"

#include "app/ProjectActions.h"
#include "app/WelcomeWindow.h"
#include "capture/ScreenshotService.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "exchange/RecipientStore.h"
#include "island/NotchHUD.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"

namespace tolvan {

void AppDelegate::openWelcomeAtLaunch()
{
    Preferences& prefs = Preferences::shared();
    if (!prefs.hasSeenWelcome() || prefs.showWelcomeOnNextLaunch()) {
        // Reset first, so a crash in the walkthrough does not bring it back
        // for this reason at every launch.
        prefs.setShowWelcomeOnNextLaunch(false);
        showWelcome();
    } else if (!m_permissions->allGranted()) {
        showWelcome(OnboardingStep::permissions);
    }
}

bool AppDelegate::welcomeVisible() const
{
    return m_welcomeWindow && m_welcomeWindow->isVisible();
}

void AppDelegate::showWelcome(std::optional<OnboardingStep> step)
{
    if (welcomeVisible()) {
        m_welcomeWindow->bringForward();
        return;
    }
    const QPointer<AppDelegate> weak(this);
    WelcomeView::Sources sources;
    sources.preferences = &Preferences::shared();
    sources.permissions = m_permissions.get();
    sources.dictation = m_dictation.get();
    sources.hud = &NotchHUD::shared();
    sources.currentRecipient = []() -> std::optional<std::pair<QString, QString>> {
        const std::optional<Invite> invite = RecipientStore::shared().current();
        if (!invite)
            return std::nullopt;
        return std::pair(invite->name, invite->label);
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
    // Left unset while nothing here can accept an invite, so the invite
    // page does not offer a button that does nothing.
    if (m_router.acceptInvite)
        sources.actions.onAcceptInvite = [weak](const QString& text) {
            if (weak && weak->m_router.acceptInvite)
                weak->m_router.acceptInvite(text);
        };
    sources.actions.onDone = [weak] {
        if (!weak)
            return;
        Preferences::shared().setHasSeenWelcome(true);
        if (weak->m_welcomeWindow)
            weak->m_welcomeWindow->close();
    };
    // The old window goes with its view; the new one starts fresh.
    m_welcomeWindow = std::make_unique<WelcomeWindow>(std::move(sources), step, m_platform.windowFocus());
    WelcomeView* view = &m_welcomeWindow->view();
    connect(&RecipientStore::shared(), &RecipientStore::changed, view, [view] { view->recipientsChanged(); });
    // The skill offered after a folder is chosen is written once its alert
    // is answered, after the page has been rebuilt for the new folder.
    connect(&projects(), &ProjectActions::skillInstalled, view, [view] { view->rebuildLater(); });
    auto lastShot = std::make_shared<std::optional<QString>>();
    if (const auto saved = m_service->lastResult())
        *lastShot = saved->url;
    connect(m_service.get(), &ScreenshotService::lastResultChanged, view, [this, view, lastShot] {
        const auto saved = m_service->lastResult();
        const std::optional<QString> url = saved ? std::optional<QString>(saved->url) : std::nullopt;
        if (url == *lastShot)
            return;
        *lastShot = url;
        view->lastShotChanged(url ? std::optional<QUrl>(QUrl::fromLocalFile(*url)) : std::nullopt);
    });
    m_welcomeWindow->bringForward();
}

} // namespace tolvan
