// The reviewer's draft and sent edits: the delegate's forwards to its
// review actions, made on first use over the program's stores.
#include "app/AppDelegate.h"

#include "capture/ScreenshotService.h"
#include "core/Preferences.h"
#include "exchange/RecipientStore.h"
#include "inbox/SentStore.h"
#include "platform/Platform.h"
#include "platform/WindowFocus.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"

namespace tolvan {

// Builds the review actions on the first call and keeps them, so the send window, the draft and
// the earlier shots all go through one object. The program's prompts get the window focus before
// the actions are made over them.
ReviewActions& AppDelegate::review()
{
    if (!m_review) {
        Prompts& prompts = Prompts::program();
        prompts.setFocus(m_platform.windowFocus());
        m_review = std::make_unique<ReviewActions>(ReviewActions::Services{.sessions = m_service->sessions(),
                                                                           .recipients = RecipientStore::shared(),
                                                                           .sent = SentStore::shared(),
                                                                           .prefs = Preferences::shared(),
                                                                           .prompts = prompts});
    }
    return *m_review;
}

void AppDelegate::showSendWindow()
{
    review().showSendWindow();
}

void AppDelegate::clearDraft()
{
    review().clearDraft();
}

void AppDelegate::addEarlierShots()
{
    review().addEarlierShots();
}

void AppDelegate::offerEarlierShots(const Invite& invite)
{
    review().offerEarlierShots(invite);
}

// Reads m_review without calling review(), so asking for the send window never creates the
// actions; before their first use this gives null.
QWidget* AppDelegate::sendWindow() const
{
    return m_review ? m_review->sendWindow() : nullptr;
}

} // namespace tolvan
