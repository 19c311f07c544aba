// The delegate's invites: the link handler, the menu's and the
// walkthrough's "Add", the maker's invite dialog and the reviewers page,
// forwarded to the invite actions made on first use over the program's stores.
#include "app/AppDelegate.h"

#include "core/AppMode.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/Uninstall.h"
#include "exchange/AtRest.h"
#include "exchange/InviteStore.h"
#include "exchange/RecipientStore.h"
#include "platform/Platform.h"
#include "platform/SecretServiceKeyring.h"
#include "platform/WindowFocus.h"
#include "review/InviteActions.h"
#include "review/KeysAlert.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"
#include "review/ReviewersPage.h"

#include <QApplication>

#include <atomic>

namespace tolvan {

InviteActions& AppDelegate::invites()
{
    if (!m_invites) {
        // The review actions set the prompts' focus up; they share them.
        review();
        Prompts& prompts = Prompts::program();
        m_invites = std::make_unique<InviteActions>(InviteActions::Services{.recipients = RecipientStore::shared(),
                                                                            .invites = InviteStore::shared(),
                                                                            .prefs = Preferences::shared(),
                                                                            .prompts = prompts});
        const QPointer<AppDelegate> weak(this);
        // The mode change closes the send window and announces the session
        // store's change, so every view of the draft reads it again.
        m_invites->switchToReview = [weak] {
            if (weak)
                weak->setMode(AppMode::review);
        };
        m_invites->offerEarlierShots = [weak](const Invite& invite) {
            if (weak)
                weak->offerEarlierShots(invite);
        };
    }
    return *m_invites;
}

void AppDelegate::acceptInvite(const QString& text)
{
    invites().acceptInvite(text);
}

void AppDelegate::addInviteFromClipboard()
{
    invites().addInviteFromClipboard();
}

void AppDelegate::makeInvite()
{
    invites().makeInvite();
}

void AppDelegate::startInvites()
{
    const QPointer<AppDelegate> weak(this);
    // The link itself carries the token: only the hand-off is logged.
    m_router.acceptInvite = [weak](const QString& text) {
        Log::write(Log::Level::info, Log::Category::app, QStringLiteral("open: invite link"));
        if (weak)
            weak->acceptInvite(text);
    };
    setSettingsPageFactory(SettingsView::Page::reviewers, [weak](SettingsView&) -> QWidget* {
        if (weak)
            weak->review();
        return new ReviewersPage(InviteStore::shared(), Preferences::shared(), Prompts::program());
    });
}

void AppDelegate::watchForeignTokens(Platform& platform)
{
    AtRest::setOnForeignToken([&platform] {
        static std::atomic<bool> seen = false;
        if (seen.exchange(true) || !QCoreApplication::instance())
            return;
        // The stores open their tokens wherever they are first used: the
        // question and the alert wait for the main thread's next turn.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&platform] {
                if (!platform.choice().fileKeyring
                    || !SecretServiceKeyring::holdsItems({Uninstall::identityService, Uninstall::atRestService}))
                    return;
                Log::write(Log::Level::error, Log::Category::output,
                           QStringLiteral("keyring: TOLVAN_KEYRING=file, and the desktop's keyring keeps Tolvan's "
                                          "keys: the invites and tokens sealed under them cannot be opened here"));
                Prompts::program().alert(KeysAlert::otherStore(), [](int) {});
            },
            Qt::QueuedConnection);
    });
}

} // namespace tolvan
