#pragma once

#include "mailbox/PackageReceiver.h"

namespace tolvan {

class FeedbackInbox;

// Hands each package the mailbox downloads to the inbox: a new item, a
// package taken without one (a verdict), a refusal for good with its
// sentence, or, for any other failure, not kept so that the next run
// downloads it again. Without an inbox given, the program's own, taken on
// the first package.
class InboxReceiver final : public Mailbox::PackageReceiver {
public:
    explicit InboxReceiver(FeedbackInbox* inbox = nullptr);

    Mailbox::Receipt receive(const QByteArray& sealed, bool userFeedback) override;

private:
    FeedbackInbox* m_inbox;
};

} // namespace tolvan
