#pragma once

#include "app/MailboxPoll.h"

namespace tolvan {

// The mailbox poll over the mailbox client. The sent items, the inbox and
// the board have no stores yet, so what depends on them answers what holds
// without them: nothing is waiting, the inbox is empty (and, with no
// receiver set, a fetch downloads nothing), and their syncs have nothing to
// do.
class AppMailboxPoll final : public MailboxPoll {
public:
    bool isAvailable() const override;
    bool sentWaiting() const override;
    QFuture<void> fetchReplies() override;
    // The invite sync; its outcome is for the invite dialog, not the poll.
    QFuture<void> syncInvites() override;
    qsizetype inboxCount() const override;
    QFuture<qint64> fetch() override;
    QFuture<void> syncBoard() override;
    std::optional<Item> inboxItem(qsizetype index) const override;
};

} // namespace tolvan
