/*
 * Checks that InboxCountsFeed keeps an InboxCounts in step with the inbox and the board once
 * started. The counts are read at start, then follow receiving, a card moved to returned, and a
 * dropped item. The changed signal stays quiet for a board edit that leaves the counts alone.
 */
#include "inbox/InboxFixture.h"

#include "core/InboxCounts.h"
#include "inbox/InboxCountsFeed.h"


namespace tolvan::test {
namespace {

class InboxCountsFeedTest : public InboxTest {};

TEST_F(InboxCountsFeedTest, CountsFollowTheInboxAndTheBoard)
{
    const Invite to = invite();
    const auto kept = received(package(to, m_reviewer));
    InboxCounts counts;
    int changed = 0;
    QObject::connect(&counts, &InboxCounts::changed, [&] { ++changed; });
    InboxCountsFeed::start(counts, *m_inbox, *m_board);
    // One package was kept before start, so the result {1, 0, 0} shows that start reads the
    // present state.
    EXPECT_EQ(counts.counts(), (InboxCounts::Counts{1, 0, 0}));

    received(package(to, m_reviewer));
    EXPECT_EQ(counts.inbox(), 2);
    m_board->move(kept.id(), EditState::returned);
    EXPECT_EQ(counts.returned(), 1);
    m_inbox->drop(kept);
    // The drop takes the inbox count from 2 to 1, while the returned card still counts 1.
    EXPECT_EQ(counts.counts(), (InboxCounts::Counts{1, 1, 0}));
    // A change elsewhere on the board is no change of the counts.
    const int before = changed;
    m_board->retitle(kept.id(), "Renamed");
    EXPECT_EQ(changed, before);
}

} // namespace
} // namespace tolvan::test
