#include "app/AppMenuActions.h"

#include "app/AppDelegate.h"
#include "capture/CaptureRequest.h"
#include "capture/ScreenshotService.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Updates.h"
#include "session/SessionStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tolvan {

namespace {

// Work started from the menu waits a quarter second, so the menu has left
// the screen before a capture looks at it.
constexpr int startDelayMs = 250;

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
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("menu: %1 not available yet").arg(operation));
}

void AppMenuActions::setMode(AppMode mode)
{
    Preferences& prefs = Preferences::shared();
    prefs.setMode(mode);
    prefs.setModeChosen(true);
    // The send window would close here; it does not exist yet.
    emit m_delegate.service().sessions().changed();
}

void AppMenuActions::showSettings()
{
    notYet(QStringLiteral("settings"));
}

void AppMenuActions::showWelcome(const std::optional<QString>& step)
{
    notYet(step ? QStringLiteral("walkthrough at ") + *step : QStringLiteral("walkthrough"));
}

void AppMenuActions::showDeveloperFeedback()
{
    notYet(QStringLiteral("developer feedback"));
}

void AppMenuActions::checkForUpdates()
{
    Updates::shared().check();
}

void AppMenuActions::showInbox()
{
    notYet(QStringLiteral("edits"));
}

void AppMenuActions::showMyEdits()
{
    notYet(QStringLiteral("my edits"));
}

void AppMenuActions::addEarlierShots()
{
    notYet(QStringLiteral("earlier screenshots"));
}

void AppMenuActions::relaunch()
{
    m_delegate.relaunch();
}

void AppMenuActions::quit()
{
    QCoreApplication::quit();
}

void AppMenuActions::capture()
{
    later(m_delegate, [](AppDelegate& d) { d.service().capture(CaptureRequest::interactive(), 0, std::nullopt); });
}

void AppMenuActions::capturePage()
{
    later(m_delegate, [](AppDelegate& d) { d.service().capturePage(0); });
}

void AppMenuActions::startPageReview()
{
    later(m_delegate, [](AppDelegate& d) { d.service().startPageReview(0); });
}

void AppMenuActions::note()
{
    later(m_delegate, [](AppDelegate& d) { d.noteKeyPressed(); });
}

void AppMenuActions::pinArea()
{
    later(m_delegate, [](AppDelegate& d) { d.pinArea(); });
}

void AppMenuActions::unpinArea()
{
    m_delegate.unpinArea();
}

void AppMenuActions::chooseProject()
{
    notYet(QStringLiteral("choose project"));
}

void AppMenuActions::moveLastSessionToChosenFolder()
{
    notYet(QStringLiteral("move session"));
}

void AppMenuActions::addInvite()
{
    notYet(QStringLiteral("add invite"));
}

void AppMenuActions::showSendWindow()
{
    notYet(QStringLiteral("send edits"));
}

} // namespace tolvan
