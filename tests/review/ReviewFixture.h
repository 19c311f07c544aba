#pragma once

// A reviewer's computer for the review actions: a real draft in review mode
// (WebP shots, an overview of two areas, a note without a screenshot), the
// maker's two invites accepted, real sent items, and the mailbox test server
// in this process. The maker is this computer, so what was posted opens
// with its keys. The dialogs are answered by the test.
#include "core/AppMode.h"
#include "core/InboxCounts.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/RecipientStore.h"
#include "mailbox/MailboxFixture.h"
#include "platform/Trash.h"
#include "platform/XdgPaths.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"
#include "review/SendView.h"
#include "session/SessionStore.h"

#include <QBuffer>
#include <QImage>

namespace tolvan::test {

using Behaviour = MailboxServer::Behaviour;

inline QByteArray webp(int shade)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(shade, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP");
    return bytes;
}

class ReviewFixture : public MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        ASSERT_TRUE(QDir(XdgPaths::supportDir() + "/Review").removeRecursively());
        syncedInvite();
        const auto other = m_store->make(std::nullopt, QStringLiteral("Other"));
        ASSERT_TRUE(other);
        m_other = *other;
        ASSERT_EQ(await(Mailbox::syncInvites()), Mailbox::SyncOutcome{});
        m_server.clearLog();

        m_prefs = std::make_unique<Preferences>(m_dir.path() + "/settings.ini");
        m_prefs->setMode(AppMode::review);
        m_prefs->setReviewerName(QStringLiteral("Bo"));
        m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients.json", m_clock);
        m_recipients->add(m_other);
        m_recipients->add(m_invite);
        m_prefs->setCurrentInviteIdProvider([this]() -> std::optional<QString> {
            const auto current = m_recipients->current();
            return current ? std::optional(current->id()) : std::nullopt;
        });
        m_sessions = std::make_unique<SessionStore>(*m_prefs, m_clock, m_trash);
        m_sent = std::make_unique<SentStore>(m_dir.path() + "/Review/Sent.json", *m_recipients, m_clock, m_counts);
        m_prompts.setAlertRunner([this](const Prompts::Alert& alert, std::function<void(int)> done) {
            m_alerts.append(alert);
            done(m_answers.isEmpty() ? -1 : int(alert.buttons.indexOf(m_answers.takeFirst())));
        });
        m_prompts.setSaveRunner([this](const Prompts::SavePanel& panel, auto done) {
            m_panels.append(panel);
            done(m_saveTo);
        });
        m_actions = std::make_unique<ReviewActions>(
            ReviewActions::Services{*m_sessions, *m_recipients, *m_sent, *m_prefs, m_prompts});
        m_actions->reveal = [this](const QString& file) { m_revealed.append(file); };
        Toast::setPresenter([this](const QString& text, double seconds) {
            m_toasts.append(text);
            EXPECT_EQ(seconds, 2);
        });
    }
    void TearDown() override
    {
        Toast::setPresenter({});
        m_actions.reset();
        MailboxTest::TearDown();
    }

    // An overview of areas 2 and 3, the two areas (one with a note) and one
    // note without a screenshot; the draft's folder.
    QString draft()
    {
        save(SessionEntry{.kind = "overview", .covers = QList<qint64>{2, 3}}, 10);
        save(SessionEntry{.note = "too dark"}, 90);
        m_sessions->addNote("the footer jumps", {});
        return save({}, 160);
    }
    QString save(SessionEntry entry, int shade)
    {
        const auto saved = m_sessions->addImage(webp(shade), "webp", std::move(entry));
        EXPECT_TRUE(saved);
        return saved ? saved->directory : QString();
    }

    // The packages waiting in the maker's inbox, opened with its keys.
    QList<FeedbackPackage::Opened> posted() const
    {
        QList<FeedbackPackage::Opened> opened;
        for (const auto& package : m_server.inboxes().value(m_invite.inbox).packages) {
            const auto one = FeedbackPackage::open(package.bytes);
            EXPECT_TRUE(one) << (one ? "" : one.error().caseName().toStdString());
            if (one)
                opened.append(*one);
        }
        return opened;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void settle() { EXPECT_TRUE(waitUntil([&] { return !m_actions->posting(); }, 20'000)); }
    SendView& view() { return *m_actions->sendView(); }

    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<RecipientStore> m_recipients;
    const Trash m_trash{};
    std::unique_ptr<SessionStore> m_sessions;
    InboxCounts m_counts;
    std::unique_ptr<SentStore> m_sent;
    Prompts m_prompts;
    std::unique_ptr<ReviewActions> m_actions;
    Invite m_other;
    QList<Prompts::Alert> m_alerts;
    QStringList m_answers;
    QList<Prompts::SavePanel> m_panels;
    std::optional<QString> m_saveTo;
    QStringList m_revealed;
    QStringList m_toasts;
};

} // namespace tolvan::test
