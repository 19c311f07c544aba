/*
 * Carries out the menu's actions, most by forwarding straight to the delegate. Captures are handed
 * the quarter second as seconds, because the capture service waits itself; notes and pins instead
 * go through later(), which waits on a timer and runs the action on the delegate only if it still
 * exists. Developer feedback is checked again before it opens, and is logged through notYet where
 * it cannot be sent.
 */
#include "app/AppMenuActions.h"

#include "app/AppDelegate.h"
#include "capture/CaptureRequest.h"
#include "capture/ScreenshotService.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Updates.h"
#include "island/NotchLauncher.h"
#include "session/SessionStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tolvan {

namespace {

// Work started from the menu waits a quarter second, so the menu has left
// the screen before a capture looks at it.
constexpr int startDelayMs = 250;

// The action runs startDelayMs later, on a timer whose context is the delegate; it is skipped if
// the delegate has been destroyed by then.
void later(AppDelegate& delegate, std::function<void(AppDelegate&)> action)
{
    QPointer<AppDelegate> weak(&delegate);
    QTimer::singleShot(startDelayMs, &delegate, [weak, action] {
        if (weak)
            action(*weak);
    });
}

} // namespace

AppMenuActions::AppMenuActions(AppDelegate& delegate)
    : m_delegate(delegate)
{
}

void AppMenuActions::notYet(const QString& operation)
{
    // With "developer feedback" the line reads "menu: developer feedback not available yet".
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("menu: %1 not available yet").arg(operation));
}

void AppMenuActions::setMode(AppMode mode)
{
    m_delegate.setMode(mode);
}

void AppMenuActions::showSettings()
{
    m_delegate.showSettings();
}

void AppMenuActions::showWelcome(const std::optional<QString>& step)
{
    // A step the walkthrough does not know opens it where it was left.
    m_delegate.showWelcome(step ? fromString<OnboardingStep>(*step) : std::nullopt);
}

void AppMenuActions::showDeveloperFeedback()
{
    // The menu lists the item only where feedback can be sent.
    if (!AppDelegate::developerFeedbackAvailable()) {
        // Logged and dropped, so reaching this item where feedback cannot be sent does nothing
        // else.
        notYet(QStringLiteral("developer feedback"));
        return;
    }
    m_delegate.showDeveloperFeedback();
}

void AppMenuActions::checkForUpdates()
{
    Updates::shared().check();
}

void AppMenuActions::showInbox()
{
    m_delegate.showInbox();
}

void AppMenuActions::showMyEdits()
{
    m_delegate.showMyEdits();
}

void AppMenuActions::addEarlierShots()
{
    m_delegate.addEarlierShots();
}

void AppMenuActions::relaunch()
{
    m_delegate.relaunch();
}

void AppMenuActions::quit()
{
    // Asks the event loop to exit; the program ends once control returns to it.
    QCoreApplication::quit();
}

void AppMenuActions::capture()
{
    // The service waits the quarter second itself.
    m_delegate.service().capture(CaptureRequest::interactive(), startDelayMs / 1000.0, std::nullopt);
}

void AppMenuActions::capturePage()
{
    // 250 / 1000.0 gives 0.25 seconds; the floating divisor keeps the value from truncating to 0.
    m_delegate.service().capturePage(startDelayMs / 1000.0);
}

void AppMenuActions::startPageReview()
{
    m_delegate.service().startPageReview(startDelayMs / 1000.0);
}

void AppMenuActions::note()
{
    later(m_delegate, [](AppDelegate& d) { d.noteKeyPressed(); });
}

void AppMenuActions::pinArea()
{
    // Counted here: pinArea() itself counts nothing.
    later(m_delegate, [](AppDelegate& d) {
        // With no launcher the pin is not counted, but the area is still pinned.
        if (NotchLauncher* launcher = d.launcher())
            launcher->used(QStringLiteral("pin"));
        d.pinArea();
    });
}

void AppMenuActions::unpinArea()
{
    // Unpinning is not delayed, unlike pinning, since it does not wait for the menu to leave the
    // screen.
    m_delegate.unpinArea();
}

void AppMenuActions::switchProject(const std::optional<QString>& folder)
{
    m_delegate.switchProject(folder);
}

void AppMenuActions::moveLastSession(const QString& folder)
{
    m_delegate.moveLastSession(folder);
}

void AppMenuActions::clearDraft()
{
    m_delegate.clearDraft();
}

void AppMenuActions::chooseProject()
{
    m_delegate.chooseProject();
}

void AppMenuActions::moveLastSessionToChosenFolder()
{
    m_delegate.moveLastSessionToChosenFolder();
}

void AppMenuActions::addInvite()
{
    m_delegate.addInviteFromClipboard();
}

void AppMenuActions::showSendWindow()
{
    m_delegate.showSendWindow();
}

} // namespace tolvan
