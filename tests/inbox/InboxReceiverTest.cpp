// What the mailbox download hears back from the inbox for each package.
#include "inbox/InboxReceiver.h"

#include "inbox/InboxFixture.h"

namespace tolvan {
namespace {

using Kind = Mailbox::Receipt::Kind;
using Refusal = FeedbackInbox::Refusal;

class InboxReceiverTest : public test::InboxTest {};

// The whole receipt is compared: a new item carries empty text, and each refusal carries its
// Refusal's own message.
TEST_F(InboxReceiverTest, EachOutcomeOfTheInboxBecomesItsReceipt)
{
    const Invite to = invite();
    const QByteArray sealed = package(to, m_reviewer);
    InboxReceiver receiver(m_inbox.get());

    // The rows depend on their order: "the same again" reuses the first row's bytes, and the
    // wrong-sender row relies on the first package having bound the invite.
    const struct {
        const char* what;
        QByteArray bytes;
        Mailbox::Receipt receipt;
    } cases[] = {
        {"a new package", sealed, {Kind::newItem, {}}},
        {"the same again", sealed, {Kind::refused, Refusal{Refusal::Kind::already}.message()}},
        {"garbage", "garbage", {Kind::refused, Refusal{Refusal::Kind::damaged}.message()}},
        {"another sender on the bound invite", package(to, test::newIdentity()),
         {Kind::refused, Refusal{Refusal::Kind::wrongSender}.message()}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(receiver.receive(each.bytes, false), each.receipt) << each.what;
    // Only the first row is kept.
    EXPECT_EQ(m_inbox->items().size(), 1);
}

TEST_F(InboxReceiverTest, APackageThatCannotBeStoredIsNotKeptForNow)
{
    const Invite to = invite();
    // The inbox folder is a file: nothing can be stored under it.
    m_inbox.reset();
    QDir(path("Inbox")).removeRecursively();
    // A file in the folder's place makes storing fail, which gives notKept with some text rather
    // than a refusal.
    test::writeFile(path("Inbox"), "in the way");
    makeInbox();
    const Mailbox::Receipt receipt = InboxReceiver(m_inbox.get()).receive(package(to, m_reviewer), false);
    EXPECT_EQ(receipt.kind, Kind::notKept);
    EXPECT_FALSE(receipt.text.isEmpty());
}

} // namespace
} // namespace tolvan
