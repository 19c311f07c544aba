#pragma once

// This computer as the developer's and as a user writing to the developer
// at once: the mailbox test server holds the feedback inbox, the build's
// developer keys are this computer's test identity (set through the
// mailbox's configuration, as a build setting would), so a message sent
// opens with the keys in the test's own file keyring, and the developer's
// side drains the inbox into a real FeedbackInbox.
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/AgreementKey.h"
#include "foundation/Encodings.h"
#include "inbox/FeedbackInbox.h"
#include "inbox/InboxReceiver.h"
#include "mailbox/MailboxFixture.h"
#include "review/DeveloperFeedback.h"

#include <QDir>

namespace tolvan::test {

using Behaviour = MailboxServer::Behaviour;

inline const QString feedbackInboxId = QStringLiteral("RkVFREJBQ0tJTkJPWF9fXw");

class FeedbackFixture : public MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        Mailbox::Config config = Mailbox::config();
        config.developerKey = rfcPublic;
        config.developerSealKey = base64url(AgreementKey::fromRaw(QByteArray(32, 's'))->publicKey());
        config.feedbackInbox = feedbackInboxId;
        Mailbox::configure(config);
        m_server.setFeedbackInbox(feedbackInboxId);
        m_prefs = std::make_unique<Preferences>(m_dir.path() + "/settings.ini");
        m_prefs->setReviewerName(QStringLiteral("Bo"));
        m_inbox = std::make_unique<FeedbackInbox>(
            m_dir.path() + "/Inbox", FeedbackInbox::Services{.invites = m_store.get(), .preferences = m_prefs.get()});
        m_receiver = std::make_unique<InboxReceiver>(m_inbox.get());
        Mailbox::setReceiver(m_receiver.get());
        // The developer's computer registers the feedback inbox on its
        // first fetch; until then the service refuses feedback.
        await(Mailbox::fetch());
        m_server.clearLog();
        Toast::setPresenter([this](const QString& text, double seconds) {
            m_toasts.append(QStringLiteral("%1 (%2 s)").arg(text).arg(seconds));
        });
    }
    void TearDown() override
    {
        Toast::setPresenter({});
        Mailbox::setReceiver(nullptr);
        MailboxTest::TearDown();
    }

    QString draftFolder() const { return Mailbox::config().supportFile(QStringLiteral("Feedback/Draft")); }
    // A draft folder with a file, which a successful send removes.
    void makeDraft() const
    {
        ASSERT_TRUE(QDir().mkpath(draftFolder()));
        QFile file(draftFolder() + "/left.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("draft");
    }
    // The developer's computer fetches: the feedback items now in its inbox.
    QList<FeedbackInbox::Item> developerFetches()
    {
        await(Mailbox::fetch());
        QList<FeedbackInbox::Item> items;
        for (const auto& item : m_inbox->items())
            if (item.userFeedback.value_or(false))
                items.append(item);
        return items;
    }
    QList<MailboxServer::Logged> feedbackPosts() const { return m_server.requests("POST", "/feedback"); }

    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<FeedbackInbox> m_inbox;
    std::unique_ptr<InboxReceiver> m_receiver;
    QStringList m_toasts;
};

} // namespace tolvan::test
