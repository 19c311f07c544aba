#pragma once

#include "app/MailboxPoll.h"
#include "inbox/InboxReceiver.h"

namespace tolvan {

class BoardStore;
class FeedbackInbox;
class SentStore;

// The mailbox poll over the mailbox client, the reviewer's sent items, the
// inbox and the board: the program's own stores, taken on first use, unless
// others are given. From its making on, the inbox receives what the mailbox
// downloads (for as long as this object lives).
class AppMailboxPoll final : public MailboxPoll {
public:
    struct Stores {
        SentStore* sent = nullptr;
        FeedbackInbox* inbox = nullptr;
        BoardStore* board = nullptr;
    };

    AppMailboxPoll();
    explicit AppMailboxPoll(Stores stores);
    ~AppMailboxPoll() override;

    bool isAvailable() const override;
    bool sentWaiting() const override;
    QFuture<void> fetchReplies() override;
    // The invite sync; its outcome is for the invite dialog, not the poll.
    QFuture<void> syncInvites() override;
    qsizetype inboxCount() const override;
    QFuture<qint64> fetch() override;
    QFuture<void> syncBoard() override;
    std::optional<Item> inboxItem(qsizetype index) const override;

private:
    SentStore& sent() const;
    FeedbackInbox& inbox() const;
    BoardStore& board() const;

    Stores m_stores;
    InboxReceiver m_receiver;
};

} // namespace tolvan
