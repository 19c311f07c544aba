#include "app/AppMailboxPoll.h"

#include "mailbox/Mailbox.h"

#include <QFutureInterface>

namespace tolvan {
namespace {

QFuture<void> done()
{
    QFutureInterface<void> finished(QFutureInterfaceBase::Started);
    finished.reportFinished();
    return finished.future();
}

} // namespace

bool AppMailboxPoll::isAvailable() const
{
    return Mailbox::isAvailable();
}

bool AppMailboxPoll::sentWaiting() const
{
    return false;
}

QFuture<void> AppMailboxPoll::fetchReplies()
{
    return done();
}

QFuture<void> AppMailboxPoll::syncInvites()
{
    return Mailbox::syncInvites().then(QtFuture::Launch::Sync, [](const Mailbox::SyncOutcome&) {});
}

qsizetype AppMailboxPoll::inboxCount() const
{
    return 0;
}

QFuture<qint64> AppMailboxPoll::fetch()
{
    return Mailbox::fetch();
}

QFuture<void> AppMailboxPoll::syncBoard()
{
    return done();
}

std::optional<MailboxPoll::Item> AppMailboxPoll::inboxItem(qsizetype) const
{
    return std::nullopt;
}

} // namespace tolvan
