/*
 * Runs the mailbox poll over the mailbox client and three stores, each either the one given or the
 * program's shared store when its pointer is null. Making an instance sets its receiver as the
 * mailbox's receiver and destroying it clears that, so downloads reach the inbox only while the
 * object lives. Futures from the stores and the mailbox are reduced to void where the poll needs
 * only to know the work finished.
 */
#include "app/AppMailboxPoll.h"

#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "inbox/SentStore.h"
#include "mailbox/Mailbox.h"

namespace tolvan {

AppMailboxPoll::AppMailboxPoll()
    : AppMailboxPoll(Stores{})
{
}

AppMailboxPoll::AppMailboxPoll(Stores stores)
    : m_stores(stores)
    , m_receiver(stores.inbox)
{
    Mailbox::setReceiver(&m_receiver);
}

AppMailboxPoll::~AppMailboxPoll()
{
    Mailbox::setReceiver(nullptr);
}

SentStore& AppMailboxPoll::sent() const
{
    return m_stores.sent ? *m_stores.sent : SentStore::shared();
}

FeedbackInbox& AppMailboxPoll::inbox() const
{
    return m_stores.inbox ? *m_stores.inbox : FeedbackInbox::shared();
}

BoardStore& AppMailboxPoll::board() const
{
    return m_stores.board ? *m_stores.board : BoardStore::shared();
}

bool AppMailboxPoll::isAvailable() const
{
    return Mailbox::isAvailable();
}

bool AppMailboxPoll::sentWaiting() const
{
    return sent().waiting();
}

QFuture<void> AppMailboxPoll::fetchReplies()
{
    // The news reach the reviewer through the store's own onNews.
    return sent().fetchReplies().then(QtFuture::Launch::Sync, [](const QList<SentStore::Sent>&) {});
}

QFuture<void> AppMailboxPoll::syncInvites()
{
    return Mailbox::syncInvites().then(QtFuture::Launch::Sync, [](const Mailbox::SyncOutcome&) {});
}

qsizetype AppMailboxPoll::inboxCount() const
{
    return inbox().items().size();
}

QFuture<qint64> AppMailboxPoll::fetch()
{
    return Mailbox::fetch();
}

QFuture<void> AppMailboxPoll::syncBoard()
{
    // Statuses are read first and then replies are synced; the returned future is the sync's.
    board().readStatuses();
    return board().syncReplies();
}

std::optional<MailboxPoll::Item> AppMailboxPoll::inboxItem(qsizetype index) const
{
    // A negative index or one at or past the item count gives nullopt; with three items, index 3
    // gives nullopt and index 2 gives an Item. An Item holds whether the manifest kind is
    // "userFeedback", the sender's name and the image count.
    if (index < 0 || index >= inbox().items().size())
        return std::nullopt;
    const FeedbackPackage::Manifest& manifest = inbox().items()[index].manifest;
    return Item{manifest.kind == u"userFeedback", manifest.from.name, manifest.counts.images};
}

} // namespace tolvan
