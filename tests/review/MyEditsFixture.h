#pragma once

// A reviewer's sent edits for the "My edits" window and the sent-edit
// detail: a real SentStore over a file in a temporary folder, items made
// by the test, and a verdict sender the test answers when it chooses.
#include "core/InboxCounts.h"
#include "exchange/RecipientStore.h"
#include "foundation/CanonicalJson.h"
#include "inbox/SentStore.h"
#include "review/MyEditsView.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPromise>
#include <QTemporaryDir>

#include <memory>

namespace tolvan::test {

// A sent item: `age` seconds before the fixture's moment.
inline SentStore::Sent sentItem(const QString& id, EditState state, const QString& label = QStringLiteral("Shop"),
                                qint64 age = 0)
{
    const QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).addSecs(-age);
    return SentStore::Sent{.id = id,
                           .recipient = QStringLiteral("invite-1"),
                           .maker = QStringLiteral("Ann"),
                           .label = label,
                           .title = QStringLiteral("Edit ") + id,
                           .images = 2,
                           .sentAt = at,
                           .state = state,
                           .note = std::nullopt,
                           .folder = std::nullopt,
                           .replyAt = std::nullopt,
                           .updatedAt = at};
}

class MyEditsFixture : public ::testing::Test {
protected:
    struct Call {
        QString id;
        bool accept;
        QString comment;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients.json", m_clock);
        m_sent = std::make_unique<SentStore>(m_dir.path() + "/Review/Sent.json", *m_recipients, m_clock, m_counts);
    }

    // Writes the store's file with these items in one go and loads it (an
    // append per item would write the whole file each time).
    void load(const QList<SentStore::Sent>& items)
    {
        QJsonArray array;
        for (const SentStore::Sent& item : items)
            array.append(item.toJson());
        QDir().mkpath(m_dir.path() + "/Review");
        QFile file(m_dir.path() + "/Review/Sent.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(canonicalJSON(array).value_or(QByteArray()));
        file.close();
        m_sent = std::make_unique<SentStore>(m_dir.path() + "/Review/Sent.json", *m_recipients, m_clock, m_counts);
        ASSERT_EQ(m_sent->items().size(), items.size());
    }

    // Records each call; the answer waits until answer() unless `m_answerAtOnce`.
    MyEditsView::Verdict verdicts()
    {
        return [this](const SentStore::Sent& item, bool accept, const QString& comment) {
            m_calls.append(Call{item.id, accept, comment});
            m_pending = std::make_shared<QPromise<std::optional<QString>>>();
            m_pending->start();
            QFuture<std::optional<QString>> future = m_pending->future();
            if (m_answerAtOnce)
                answer(m_atOnce);
            return future;
        };
    }
    // Ends the waiting verdict: none (it went out, and the store records
    // the state as the delegate would) or the failure's sentence.
    void answer(const std::optional<QString>& result)
    {
        ASSERT_TRUE(m_pending);
        if (!result && !m_calls.isEmpty())
            m_sent->set(m_calls.last().id, m_calls.last().accept ? EditState::confirmed : EditState::returned);
        m_pending->addResult(result);
        m_pending->finish();
        m_pending.reset();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    InboxCounts m_counts;
    std::unique_ptr<RecipientStore> m_recipients;
    std::unique_ptr<SentStore> m_sent;
    QList<Call> m_calls;
    std::shared_ptr<QPromise<std::optional<QString>>> m_pending;
    bool m_answerAtOnce = false;
    std::optional<QString> m_atOnce;
};

} // namespace tolvan::test
