#pragma once

namespace tolvan {

class BoardStore;
class FeedbackInbox;
class InboxCounts;

// Keeps the counts of waiting edits that the launcher and the tray menu
// show in step with the inbox and the board: the packages the inbox lists,
// the cards sent back to be made again.
namespace InboxCountsFeed {

// Pushes the counts now and after every change of either store, for as long
// as both live.
void start(InboxCounts& counts, FeedbackInbox& inbox, BoardStore& board);

} // namespace InboxCountsFeed
} // namespace tolvan
