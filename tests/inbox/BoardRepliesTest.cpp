// The board's reply pass against the mailbox test server on loopback: the
// maker and the reviewer are this one computer, so the replies it leaves for
// the holder of its own invite are fetched back and opened here.
#include "inbox/BoardStore.h"

#include "foundation/Encodings.h"
#include "core/SupportFiles.h"
#include "inbox/Reply.h"
#include "mailbox/MailboxFixture.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace tolvan {
namespace {

using Card = BoardStore::Card;
using Behaviour = test::MailboxServer::Behaviour;

// Each test builds a board over a file of cards that carry this computer's own invite token and
// reply key, so whatever a pass posts can be fetched back and opened with replies().
class BoardRepliesTest : public test::MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        // The invite must be synced before the reply key is read, so that the key belongs to the
        // identity that replies() later uses to open what was posted.
        syncedInvite();
        m_replyKey = base64url(Identity::current()->seal.publicKey());
        m_path = m_dir.path() + "/Board.json";
    }

    // told left empty means no state has been reported yet; a card whose told equals its state is
    // not posted again, and one whose told differs is.
    Card card(const QString& id, EditState state, std::optional<EditState> told = std::nullopt) const
    {
        Card card;
        card.id = id;
        card.from = "Rita";
        card.token = m_invite.token;
        card.title = "Button colour";
        card.images = 2;
        card.receivedAt = m_clock.now();
        card.state = state;
        card.note = "Made it blue";
        card.updatedAt = m_clock.now();
        card.replyKey = m_replyKey;
        card.told = told;
        return card;
    }

    // A board over a file holding these cards.
    std::unique_ptr<BoardStore> board(const QList<Card>& cards)
    {
        QJsonArray list;
        for (const Card& card : cards)
            list.append(card.toJson());
        // A failed save is reported, but the board is still built over whatever the file holds.
        EXPECT_TRUE(save(list, m_path));
        // The store reads the cards from the file when it is constructed.
        return std::make_unique<BoardStore>(m_path, m_clock, m_store.get());
    }

    // The replies left for the reviewer, opened, in the service's order;
    // each is deleted after reading.
    QList<Reply> replies()
    {
        QList<Reply> opened;
        const auto waiting = await(Mailbox::fetchReplies(m_invite));
        EXPECT_TRUE(waiting);
        // A failed fetch has already been reported, so it yields an empty list rather than
        // stopping the test.
        for (const Mailbox::WaitingReply& reply : waiting.value_or(QList<Mailbox::WaitingReply>())) {
            const auto open = Reply::open(reply.body, test::rfcPublic, *Identity::current());
            EXPECT_TRUE(open);
            if (open)
                opened.append(*open);
            // Deleting each reply after it is read keeps the same reply from being returned by a
            // later fetch.
            await(Mailbox::deleteReply(reply.id, m_invite));
        }
        return opened;
    }

    QString m_replyKey;
    QString m_path;
};

TEST_F(BoardRepliesTest, OnlyDueCardsAreSentWithTheNoteOnlyWhenDeclinedOrDone)
{
    QList<Card> cards;
    for (EditState state : {EditState::received, EditState::accepted, EditState::declined, EditState::working,
                            EditState::done, EditState::sent, EditState::returned, EditState::confirmed})
        cards << card("pkg-" + toString(state), state);
    // told already equals accepted, so this card is expected to be skipped; the next card's told
    // is working, so its accepted state is posted.
    cards << card("told", EditState::accepted, EditState::accepted);
    cards << card("told-before", EditState::accepted, EditState::working);
    // The four cards below are done but lack a usable token or reply key, and none of them may
    // produce a reply.
    Card noToken = card("no-token", EditState::done);
    noToken.token.reset();
    Card badToken = card("bad-token", EditState::done);
    badToken.token = "not base64url!";
    Card noKey = card("no-key", EditState::done);
    noKey.replyKey.reset();
    Card badKey = card("bad-key", EditState::done);
    badKey.replyKey = "*";
    cards << noToken << badToken << noKey << badKey;
    auto store = board(cards);
    m_server.clearLog();

    await(store->syncReplies());

    const QList<Reply> sent = replies();
    QStringList seen;
    for (const Reply& reply : sent) {
        seen << reply.package + " " + reply.state + " " + reply.note.value_or("-");
        // The clock has not moved, so each reply is stamped with the start time.
        EXPECT_EQ(reply.at, test::startTime);
    }
    // Only the received, accepted, declined, working and done states are posted, and the note is
    // sent only for declined and done; sent, returned and confirmed cards post nothing.
    EXPECT_EQ(seen, (QStringList{"pkg-received received -", "pkg-accepted accepted -",
                                 "pkg-declined declined Made it blue", "pkg-working working -",
                                 "pkg-done done Made it blue", "told-before accepted -"}));
    for (const Card& after : store->cards()) {
        // The trailing space in the pattern keeps "told" from matching the line for "told-before",
        // and the reverse.
        const bool wasSent = !seen.filter(QRegularExpression("^" + after.id + " ")).isEmpty();
        const Card before = *std::find_if(cards.cbegin(), cards.cend(), [&](const Card& c) { return c.id == after.id; });
        // A posted card's told becomes its current state, and every other card keeps the told it
        // was loaded with.
        EXPECT_EQ(after.told, wasSent ? std::optional(after.state) : before.told) << after.id.toStdString();
    }

    // Told now: the next pass asks nothing of the service.
    m_server.clearLog();
    await(store->syncReplies());
    EXPECT_TRUE(m_server.log().isEmpty());
}

TEST_F(BoardRepliesTest, AFailedPostIsLoggedAndSentAgainByTheNextPassWithANewTime)
{
    auto store = board({card("a", EditState::done)});
    const QUrl base = m_server.baseUrl();
    // The post to this address fails and is logged as offline, leaving told unset.
    configure(QUrl("http://127.0.0.1:1"));
    test::LogCapture log;
    await(store->syncReplies());
    EXPECT_TRUE(log.contains("board: a state was not sent: offline"));
    EXPECT_EQ(store->card("a")->told, std::nullopt);

    configure(base);
    // The 500 answer is given only once, so the third pass can succeed.
    m_server.on("POST", "/inboxes/" + m_invite.inbox + "/replies", Behaviour::error(500, "internal"),
                test::MailboxServer::Times::once);
    await(store->syncReplies());
    EXPECT_TRUE(log.contains("board: a state was not sent: internal"));
    EXPECT_EQ(store->card("a")->told, std::nullopt);

    // The reply is stamped at startTime + 30, the time of the pass that succeeds and not the time
    // of the first attempt.
    m_clock.advance(std::chrono::seconds(30));
    await(store->syncReplies());
    const QList<Reply> sent = replies();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].at, test::startTime + 30);
    EXPECT_EQ(store->card("a")->told, EditState::done);
    // A fresh store over the same file shows that told was saved, not just kept in memory.
    EXPECT_EQ(BoardStore(m_path, m_clock, m_store.get()).card("a")->told, EditState::done);
}

TEST_F(BoardRepliesTest, AHandMoveStartsAPassAndAMoveBackIsSentAgain)
{
    auto store = board({card("a", EditState::accepted, EditState::accepted)});
    m_server.clearLog();
    // A move by hand starts a pass on its own; nothing here calls syncReplies.
    store->move("a", EditState::working);
    ASSERT_TRUE(test::waitUntil([&] { return store->card("a")->told == EditState::working; }, 20'000));
    // Moving back to accepted is posted again, because told is now working and no longer matches.
    store->move("a", EditState::accepted);
    ASSERT_TRUE(test::waitUntil([&] { return store->card("a")->told == EditState::accepted; }, 20'000));
    const QList<Reply> sent = replies();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].state, "working");
    EXPECT_EQ(sent[1].state, "accepted");
}

TEST_F(BoardRepliesTest, PassesStartedTogetherPostEachStateOnce)
{
    // The board's timed pass, its "Check now" and a hand move, all while
    // the first pass posts.
    auto store = board({card("a", EditState::done), card("b", EditState::accepted, EditState::accepted)});
    m_server.clearLog();
    // Two passes and a move overlap, yet each state must be posted exactly once: "a done" and "b
    // working".
    const QFuture<void> timed = store->syncReplies();
    const QFuture<void> check = store->syncReplies();
    store->move("b", EditState::working);
    await(timed);
    await(check);
    ASSERT_TRUE(test::waitUntil([&] { return store->card("b")->told == EditState::working; }, 20'000));

    QStringList seen;
    for (const Reply& reply : replies())
        seen << reply.package + " " + reply.state;
    EXPECT_EQ(seen, (QStringList{"a done", "b working"}));
    EXPECT_EQ(store->card("a")->told, EditState::done);
}

// The maker revoked the invite: the mailbox takes its token back, so no
// pass posts for its cards (each would be refused "no_token" every few
// seconds while the board is open); the card says so instead.
TEST_F(BoardRepliesTest, ACardOfARevokedInviteIsNotAnswered)
{
    auto store = board({card("a", EditState::done)});
    // Revoking the token in the invite store is enough for revoked() to report the card, before
    // any pass has run.
    m_store->revoke(m_invite.token);
    EXPECT_TRUE(store->revoked(*store->card("a")));
    m_server.clearLog();
    const test::LogCapture log;
    await(store->syncReplies());
    await(store->syncReplies());
    EXPECT_TRUE(m_server.log().isEmpty());
    // Skipping a revoked card is expected behaviour, so no ERROR line may appear.
    EXPECT_TRUE(log.entries().filter("ERROR").isEmpty()) << log.entries().join('\n').toStdString();
    EXPECT_EQ(store->card("a")->told, std::nullopt);
    // A card with no token has no invite that could have been revoked.
    Card unknown = card("b", EditState::done);
    unknown.token.reset();
    EXPECT_FALSE(store->revoked(unknown));
}

// The mailbox lost the token (its records reset): the refusal is logged
// once, and later passes of this run do not post for it again; a card of
// another invite is still answered.
TEST_F(BoardRepliesTest, ATokenTheMailboxDoesNotKnowIsRefusedOnce)
{
    Card lost = card("a", EditState::done);
    // The mailbox does not know this token, so it refuses the post with no_token.
    lost.token = base64url(QByteArray(32, 'x'));
    auto store = board({lost, card("b", EditState::done)});
    m_server.clearLog();
    const test::LogCapture log;
    // Three passes give one refusal and one post for "a", plus one post for "b"; after its first
    // pass "b" is told and is not posted again.
    for (int pass = 0; pass < 3; ++pass)
        await(store->syncReplies());
    EXPECT_EQ(log.entries().filter("a state was not sent: no_token").size(), 1) << log.entries().join('\n').toStdString();
    const auto posts = std::count_if(m_server.log().cbegin(), m_server.log().cend(), [](const auto& request) {
        return request.method == "POST" && request.path.endsWith("/replies");
    });
    EXPECT_EQ(posts, 2) << "the lost token's state once, the other card's once";
    EXPECT_EQ(store->card("a")->told, std::nullopt);
    EXPECT_EQ(store->card("b")->told, EditState::done);
}

TEST_F(BoardRepliesTest, NoMailboxOrNoIdentityMeansNoRequest)
{
    auto store = board({card("a", EditState::done)});
    m_server.clearLog();
    // An unusable mailbox address means the pass makes no request at all.
    configure(QUrl("no address"));
    await(store->syncReplies());
    configure(m_server.baseUrl());
    // A keyring that refuses both reads and adds leaves no identity available, so this second pass
    // must not post either.
    test::RefusingKeyring refusing{m_files};
    refusing.refuseReads();
    refusing.refuseAdds();
    DeviceKeys::shared().restart(refusing);
    await(store->syncReplies());
    // Restarting the keys on the fixture's files restores the normal identity for the rest of the
    // test.
    DeviceKeys::shared().restart(m_files);
    EXPECT_TRUE(m_server.log().isEmpty());
    EXPECT_EQ(store->card("a")->told, std::nullopt);
}

} // namespace
} // namespace tolvan
