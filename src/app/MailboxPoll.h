#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace tolvan {

// What the mailbox poll asks of the mailbox client, the sent items, the inbox
// and the board. Those services fill it in; until one is installed there is
// no mailbox, so the program polls nothing. Every future is continued on the
// main thread by the poll; a failure inside one is the service's to log, and
// the pass goes on with its next step.
class MailboxPoll {
public:
    // One received package as the announcement needs it.
    struct Item {
        bool userFeedback = false; // feedback from a user to the developer
        QString sender;            // the manifest's sender name
        qint64 images = 0;         // the manifest's image count

        bool operator==(const Item&) const = default;
    };

    virtual ~MailboxPoll();

    // Whether the mailbox service's address is usable at all.
    virtual bool isAvailable() const = 0;
    // A sent edit is still neither confirmed nor declined.
    virtual bool sentWaiting() const = 0;
    // Fetches the makers' replies to the sent edits; their news reaches the
    // reviewer through the sent items' own callback.
    virtual QFuture<void> fetchReplies() = 0;
    // Tells the mailbox service about the invites made here.
    virtual QFuture<void> syncInvites() = 0;
    // How many items the inbox lists now.
    virtual qsizetype inboxCount() const = 0;
    // Fetches new packages into the inbox; the number received.
    virtual QFuture<qint64> fetch() = 0;
    // Reads the agent's status files, then sends the new states to the reviewers.
    virtual QFuture<void> syncBoard() = 0;
    // The inbox's item at `index`; none outside the list.
    virtual std::optional<Item> inboxItem(qsizetype index) const = 0;

    // The poll in use (none: no mailbox). The caller keeps it alive.
    static void install(MailboxPoll* poll);
    static MailboxPoll* installed();
};

} // namespace tolvan
