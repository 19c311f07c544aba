// "Check now" on the board against the mailbox test server: the reviewer
// side posts a real package to this computer's inbox, the check takes it
// in through the real receiver, says "New: 1" and shows the inbox; a second
// check finds nothing.
#include "ReviewFixture.h"

#include "core/Notify.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "inbox/InboxReceiver.h"
#include "review/BoardView.h"
#include "stats/StatsStore.h"

#include <QDBusConnection>
#include <QDir>
#include <QLabel>

namespace tolvan::test {
namespace {

class BoardCheckNowTest : public ReviewFixture {};

TEST_F(BoardCheckNowTest, CheckNowTakesInWhatTheMailboxHoldsAndSaysSo)
{
    draft();
    m_actions->showSendWindow();
    view().send();
    settle();
    ASSERT_EQ(posted().size(), 1);

    Notify notify{QDBusConnection(QStringLiteral("tolvan-edits-no-bus"))};
    BoardStore board(m_dir.path() + "/Maker/Board.json", m_clock, m_store.get());
    StatsStore stats(m_dir.path() + "/Maker/Stats.json", [] { return QDateTime::currentDateTime(); });
    FeedbackInbox inbox(m_dir.path() + "/Maker/Inbox",
                        FeedbackInbox::Services{m_store.get(), &board, m_prefs.get(), &notify, &stats});
    InboxReceiver receiver(&inbox);
    Mailbox::setReceiver(&receiver);
    BoardView view(BoardView::Services{.board = board,
                                       .inbox = inbox,
                                       .inboxView = nullptr,
                                       .onInvite = {},
                                       .fetch = [] { return Mailbox::fetch(); },
                                       .reveal = {},
                                       .move = {},
                                       .interval = std::chrono::hours(1)},
                   BoardView::Tab::board);
    view.show();

    view.checkNow();
    EXPECT_TRUE(view.checking());
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, 20'000));
    EXPECT_EQ(view.checkedNote(), "New: 1");
    EXPECT_EQ(view.tab(), BoardView::Tab::inbox);
    ASSERT_EQ(inbox.items().size(), 1);
    EXPECT_EQ(board.cards().size(), 1);

    // Once the edit has left the inbox the count no longer holds.
    const QString project = m_dir.path() + "/shop";
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(inbox.accept(inbox.items().first(), project));
    EXPECT_FALSE(view.checkedNote());
    EXPECT_FALSE(view.findChild<QLabel*>("checkedNote")->isVisible());

    view.setTab(BoardView::Tab::board);
    view.checkNow();
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }, 20'000));
    Mailbox::setReceiver(nullptr);
    EXPECT_EQ(view.checkedNote(), "Nothing new");
    EXPECT_EQ(view.tab(), BoardView::Tab::board);
}

} // namespace
} // namespace tolvan::test
