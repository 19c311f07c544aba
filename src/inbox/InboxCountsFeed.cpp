/*
 * Keeps an InboxCounts object updated with the inbox's item count and the board's returned count.
 * Each value is pushed once at start and again on every change signal from its store.
 */
#include "inbox/InboxCountsFeed.h"

#include "core/InboxCounts.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"

#include <QPointer>

namespace tolvan::InboxCountsFeed {

void start(InboxCounts& counts, FeedbackInbox& inbox, BoardStore& board)
{
    // The lambdas check this pointer before use, so a push never reaches a deleted counts object.
    QPointer<InboxCounts> target(&counts);
    const auto pushInbox = [target, &inbox] {
        if (target)
            target->setInbox(inbox.items().size());
    };
    const auto pushReturned = [target, &board] {
        if (target)
            target->setReturned(board.returnedCount());
    };
    QObject::connect(&inbox, &FeedbackInbox::itemsChanged, &counts, pushInbox);
    QObject::connect(&board, &BoardStore::cardsChanged, &counts, pushReturned);
    pushInbox();
    pushReturned();
}

} // namespace tolvan::InboxCountsFeed
