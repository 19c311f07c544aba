// The delegate's mailbox poll and what it tells the user about edits.
#include "app/AppDelegate.h"

#include "app/Announce.h"
#include "app/MailboxNews.h"
#include "app/MailboxPoll.h"
#include "app/MailboxPoller.h"
#include "core/BuildInfo.h"
#include "core/Notify.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "island/NotchLauncher.h"

namespace tolvan {
namespace {

// Decided once per process: the developer's computer fetches the feedback
// users send even when it made no invite.
bool isDevelopersComputer()
{
    const QString key = BuildInfo::developerKey();
    if (key.isEmpty())
        return false;
    const std::optional<Identity> identity = Identity::current();
    return identity && MailboxPoller::isDevelopersKey(identity->sign.publicKey(), key);
}

} // namespace

void AppDelegate::startMailbox()
{
    MailboxPoll* poll = MailboxPoll::installed();
    if (!poll || !poll->isAvailable())
        return;
    const QPointer<AppDelegate> weak(this);
    m_mailbox = std::make_unique<MailboxPoller>(
        *poll, isDevelopersComputer(), [] { return !InviteStore::shared().file().invites.isEmpty(); },
        [weak](const MailboxPoll::Item& item) {
            if (weak)
                weak->announceEdits(item);
        });
    m_mailbox->start();
}

void AppDelegate::announceEdits(const MailboxPoll::Item& item)
{
    const MailboxNews news = MailboxNews::of(item);
    Announce::notifyElseToast(Notify::shared(), Notify::Kind::edits, news.title, news.body, news.toast);
    if (m_launcher)
        m_launcher->refresh();
}

void AppDelegate::tellReviewer(const QList<ReviewerNews::Item>& news)
{
    ReviewerNews::tell(news, Notify::shared());
}

} // namespace tolvan
