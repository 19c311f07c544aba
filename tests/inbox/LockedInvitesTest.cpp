// A package that comes while the invites cannot be read: the maker's
// keyring was locked when the program started, so the invite store kept
// every invite aside, and the keys came back only as the package was
// opened. It is kept unverified at first, then verified once the invite
// store reads its invites again: bound, with the invite's project, and its
// card takes the token its replies go out with. A restart keeps all that.
#include "InboxFixture.h"

#include "exchange/AtRest.h"
#include "support/LogCapture.h"
#include "support/RefusingKeyring.h"
#include "support/WaitUntil.h"

namespace tolvan::test {
namespace {

class LockedInvitesTest : public InboxTest {
protected:
    // The program starts again over the same files, its keyring locked.
    void restartLocked()
    {
        DeviceKeys::shared().restart(m_locked);
        m_locked.refuseReads();
        m_locked.refuseAdds();
        m_inbox.reset();
        m_board.reset();
        m_invites = std::make_unique<InviteStore>(path("Invites.json"), m_clock, m_preferences.get());
        makeBoard();
    }

    RefusingKeyring m_locked{m_keyring};
};

TEST_F(LockedInvitesTest, APackageThatCameWhileTheInvitesWereLockedIsVerifiedOnceTheyOpen)
{
    const Invite to = invite("Shop", QStringLiteral("/home/maker/shop"));
    restartLocked();
    EXPECT_TRUE(m_invites->live().isEmpty());

    // "Check now": the user unlocks at the prompt, the package is opened
    // with the keys, before the stores have read again what they kept aside.
    m_locked.allow();
    QString id;
    const FeedbackInbox::Item item = received(package(to, m_reviewer, {}, &id));
    EXPECT_FALSE(item.verified);

    LogCapture log;
    ASSERT_TRUE(waitUntil([&] { return !m_inbox->items().isEmpty() && m_inbox->items().first().verified; }, 2000))
        << log.entries().join('\n').toStdString();
    const FeedbackInbox::Item now = m_inbox->items().first();
    EXPECT_EQ(now.project, QStringLiteral("/home/maker/shop"));
    EXPECT_TRUE(contents(path("Inbox/") + id.toUpper() + "/inbox.json").contains("\"verified\" : true"));
    // Bound to its first sender, as on arrival.
    const auto bound = m_invites->invite(to.token);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->senderFingerprint, Identity::fingerprint(m_reviewer.sign.publicKey()));
    EXPECT_EQ(bound->reviewerName, QStringLiteral("Rita"));
    // Its card answers the reviewer with the invite's token.
    const auto card = m_board->card(id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->token, to.token);
    EXPECT_EQ(card->project, QStringLiteral("/home/maker/shop"));
    EXPECT_TRUE(log.entries().contains(
        "INFO output: inbox: 1 package(s) that came while the invites could not be read verified now"));

    // A restart, the keyring open: still verified, the token on the card.
    DeviceKeys::shared().restart(m_keyring);
    m_inbox.reset();
    m_board.reset();
    m_invites = std::make_unique<InviteStore>(path("Invites.json"), m_clock, m_preferences.get());
    makeBoard();
    ASSERT_EQ(m_inbox->items().size(), 1);
    EXPECT_TRUE(m_inbox->items().first().verified);
    EXPECT_EQ(m_board->card(id)->token, to.token);
    EXPECT_TRUE(m_invites->invite(to.token)->senderFingerprint);
}

// A verdict whose invite the locked keyring keeps unread is not dropped: it
// stays on the mailbox (not kept, not remembered) and is applied when it
// comes again once the invites are read.
TEST_F(LockedInvitesTest, AVerdictWaitsOnTheMailboxWhileTheInvitesCannotBeRead)
{
    const Invite to = invite("Shop");
    QString edit;
    received(package(to, m_reviewer, {}, &edit));
    restartLocked();
    m_locked.allow();
    QString id;
    const QByteArray verdict = package(
        to, m_reviewer,
        Draft{.images = 0, .kind = "verdict",
              .extras = {{"verdict.json", "{\"refersTo\":\"" + edit.toUtf8() + "\",\"verdict\":\"confirmed\"}"}}},
        &id);
    const auto early = m_inbox->receive(verdict, false);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().kind, FeedbackInbox::ReceiveError::Kind::file);
    EXPECT_FALSE(m_inbox->acceptedIds().contains(id));

    ASSERT_TRUE(waitUntil([&] { return m_invites->live().size() == 1; }, 2000));
    const auto again = m_inbox->receive(verdict, false);
    ASSERT_TRUE(again) << again.error().message().toStdString();
    EXPECT_TRUE(m_inbox->acceptedIds().contains(id));
    EXPECT_TRUE(waitUntil([&] { return m_board->card(edit)->state == EditState::confirmed; }, 2000));
}

// Unverified packages kept before this was mended are verified at the next
// start; one whose invite was revoked or taken by another sender meanwhile
// is left as it is.
TEST_F(LockedInvitesTest, UnverifiedPackagesAreCheckedAgainAtStart)
{
    const Invite open = invite("Shop"), revoked = invite("Blog"), taken = invite("Docs");
    restartLocked();
    m_locked.allow();
    QString openId, revokedId, takenId;
    received(package(open, m_reviewer, {}, &openId));
    received(package(revoked, m_reviewer, {}, &revokedId));
    received(package(taken, m_reviewer, {}, &takenId));
    // The stores read nothing again in this old program: a restart with
    // the keyring open, the invites changed meanwhile.
    DeviceKeys::shared().restart(m_keyring);
    m_inbox.reset();
    m_board.reset();
    m_invites = std::make_unique<InviteStore>(path("Invites.json"), m_clock, m_preferences.get());
    m_invites->revoke(revoked.token);
    m_invites->bind(taken.token, QStringLiteral("Eve"), QStringLiteral("0000 0000 0000 0000 0000"), std::nullopt);
    makeBoard();
    QCoreApplication::processEvents();
    QHash<QString, bool> verified;
    for (const FeedbackInbox::Item& item : m_inbox->items())
        verified.insert(item.id(), item.verified);
    EXPECT_EQ(verified, (QHash<QString, bool>{{openId, true}, {revokedId, false}, {takenId, false}}));
    EXPECT_EQ(m_board->card(openId)->token, open.token);
    EXPECT_FALSE(m_board->card(revokedId)->token);
    EXPECT_FALSE(m_board->card(takenId)->token);
}

} // namespace
} // namespace tolvan::test
