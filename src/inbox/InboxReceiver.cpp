/*
 * Turns the inbox's receive result into a mailbox receipt. A value means the package was kept, as
 * a new item when true. A refusal error carries its message, and any other error becomes notKept.
 */
#include "inbox/InboxReceiver.h"

#include "inbox/FeedbackInbox.h"

namespace tolvan {

InboxReceiver::InboxReceiver(FeedbackInbox* inbox)
    : m_inbox(inbox)
{
}

Mailbox::Receipt InboxReceiver::receive(const QByteArray& sealed, bool userFeedback)
{
    using Kind = Mailbox::Receipt::Kind;
    // Without an inbox given, the shared one is looked up on each call.
    FeedbackInbox& inbox = m_inbox ? *m_inbox : FeedbackInbox::shared();
    const auto received = inbox.receive(sealed, userFeedback);
    if (received)
        return {*received ? Kind::newItem : Kind::noItem, {}};
    const FeedbackInbox::ReceiveError& error = received.error();
    if (error.kind == FeedbackInbox::ReceiveError::Kind::refusal)
        return {Kind::refused, error.refusal.message()};
    return {Kind::notKept, error.message()};
}

} // namespace tolvan
