/*
 * Builds a ReviewersPage over the invite store, clock, server and temporary folder of MailboxTest,
 * with its own preferences file in that folder. SetUp replaces the page's alert runner with one
 * that records each dialog in m_alerts and answers it at once from the m_answers queue, so a test
 * queues its answers before the click that opens a dialog. made() builds the page, after a fill
 * method has put invites in the store. The static helpers find groups, rows and buttons by title
 * or object name, so a test can read the page as text.
 */
#pragma once

// The maker's reviewers page over a real invite store in a private home and
// the mailbox test server; its dialogs are answered by the test, which may
// type into their field and choose in their pop-up first.
#include "core/Preferences.h"
#include "exchange/ReviewerRole.h"
#include "foundation/Encodings.h"
#include "mailbox/MailboxFailure.h"
#include "mailbox/MailboxFixture.h"
#include "review/Prompts.h"
#include "review/ReviewersPage.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <deque>

namespace tolvan::test {

class ReviewersFixture : public MailboxTest {
protected:
    // One queued reply: the button whose text is chosen, plus optional text for the dialog's line
    // edit and an index for its combo box, both applied before the reply.
    struct Answer {
        QString button;
        std::optional<QString> type = std::nullopt;
        std::optional<int> choose = std::nullopt;
    };
    // The dialog as it opened, taken before the answer changes its field or pop-up; chosen stays
    // -1 when the dialog has no combo box.
    struct Shown {
        Prompts::Alert alert;
        QString fieldText;
        QString placeholder;
        QStringList items;
        int chosen = -1;
    };

    // The runner calls done before it returns, so by the time a click that opened a dialog comes
    // back, that dialog has already been answered.
    void SetUp() override
    {
        MailboxTest::SetUp();
        m_prefs = std::make_unique<Preferences>(m_dir.path() + "/settings.ini");
        m_prompts.setAlertRunner([this](const Prompts::Alert& alert, std::function<void(int)> done) {
            // Field text, placeholder and items are read before the answer is applied, so a test
            // sees what the page filled in, not what it typed.
            Shown shown{alert, {}, {}, {}, -1};
            QLineEdit* field = alert.accessory ? alert.accessory->findChild<QLineEdit*>() : nullptr;
            QComboBox* popup = alert.accessory ? alert.accessory->findChild<QComboBox*>() : nullptr;
            if (field) {
                shown.fieldText = field->text();
                shown.placeholder = field->placeholderText();
            }
            if (popup) {
                for (int i = 0; i < popup->count(); ++i)
                    shown.items.append(popup->itemText(i));
                shown.chosen = popup->currentIndex();
            }
            m_alerts.append(shown);
            // Answers are used first in, first out: one per dialog, in the order the dialogs open.
            const Answer answer = m_answers.empty() ? Answer{} : m_answers.front();
            if (!m_answers.empty())
                m_answers.pop_front();
            // Typed text or a choice is dropped when the dialog lacks that control.
            if (field && answer.type)
                field->setText(*answer.type);
            if (popup && answer.choose)
                popup->setCurrentIndex(*answer.choose);
            // A button text that is not in alert.buttons gives indexOf -1, and that -1 is what
            // done receives.
            done(int(alert.buttons.indexOf(answer.button)));
        });
    }
    void TearDown() override
    {
        // The page holds references to the store and preferences given in made(), so it is
        // destroyed before the base fixture's teardown runs.
        m_page.reset();
        MailboxTest::TearDown();
    }

    ReviewersPage& made()
    {
        // Each call builds a new page and destroys any earlier one; the fixed size gives every
        // test the same layout.
        m_page = std::make_unique<ReviewersPage>(*m_store, *m_prefs, m_prompts);
        m_page->resize(640, 900);
        return *m_page;
    }

    // Two labels. "Shop 2": Bo (bound), Dee (made for her as a known
    // reviewer, newer), an unopened link the mailbox refused, and an expired
    // unopened link that no longer counts. "shop 10": Bo again, with the
    // role Client, and an unopened link for a tester.
    void fillTwoLabels()
    {
        const auto make = [&](const QString& label) { return m_store->make(std::nullopt, label).value().token; };
        make(QStringLiteral("Shop 2")); // expires unopened
        m_bo2 = make(QStringLiteral("Shop 2"));
        m_store->bind(m_bo2, QStringLiteral("Bo"), QStringLiteral("BBBB 2222"), m_boKey);
        // The test clock moves 744 hours, so the first link is past its expiry and every invite
        // made after this is newer than Bo's.
        m_clock.advance(std::chrono::hours(24 * 31));
        // Passing a known reviewer binds Dee's invite at creation; setPerson then gives it the
        // alias "Dee" and the role designer.
        m_dee = m_store->make(std::nullopt, QStringLiteral("Shop 2"), InviteStore::Reviewer{m_deeKey, "Dee"})
                    .value()
                    .token;
        m_store->setPerson(m_dee, QStringLiteral("Dee"), ReviewerRole::designer);
        // Registered, then refused with the code "too_many", so its row shows the mailbox's
        // message for that code.
        m_link2 = make(QStringLiteral("Shop 2"));
        m_store->setRegistered(m_link2, true);
        m_store->setRefused(m_link2, QStringLiteral("too_many"));
        // One more minute, so the "shop 10" invites are newer than those under "Shop 2".
        m_clock.advance(std::chrono::minutes(1));
        m_bo10 = make(QStringLiteral("shop 10"));
        // Bo is bound again with the same key, so the page treats both invites as one person; only
        // this one gets the role client.
        m_store->bind(m_bo10, QStringLiteral("Bo"), QStringLiteral("BBBB 2222"), m_boKey);
        m_store->setPerson(m_bo10, std::nullopt, ReviewerRole::client);
        m_link10 = make(QStringLiteral("shop 10"));
        m_store->setPerson(m_link10, std::nullopt, ReviewerRole::tester);
    }
    // `count` invites spread over `labels` labels "Project N"; every
    // second one bound to one of ten people.
    void fillMany(int count, int labels)
    {
        // Example: i = 7 gives the label "Project 8" and, being odd, a binding to "Person 7" with
        // a key of 32 'h' bytes. With 200 and 40, each label gets five invites.
        for (int i = 0; i < count; ++i) {
            const QString label = QStringLiteral("Project %1").arg(i % labels + 1);
            const QString token = m_store->make(std::nullopt, label).value().token;
            if (i % 2)
                m_store->bind(token, QStringLiteral("Person %1").arg(i % 10), QStringLiteral("F%1").arg(i % 10),
                              base64url(QByteArray(32, char('a' + i % 10))));
        }
    }

    // Titles in the order findChildren returns the groups; tests compare this with the order the
    // page shows them in.
    static QStringList groupTitles(const QWidget& page)
    {
        QStringList titles;
        for (const SettingsGroup* group : page.findChildren<SettingsGroup*>())
            titles.append(group->title());
        return titles;
    }
    // The first group with exactly this title, or null; rowTexts accepts null and gives an empty
    // list.
    static SettingsGroup* group(const QWidget& page, const QString& title)
    {
        for (SettingsGroup* group : page.findChildren<SettingsGroup*>())
            if (group->title() == title)
                return group;
        return nullptr;
    }
    // "title | detail" of each row.
    static QStringList rowTexts(const SettingsGroup* group)
    {
        // Every row is cast without a check, so each must be a SettingsRow; a row without a detail
        // label ends in " | ".
        QStringList texts;
        if (!group)
            return texts;
        for (const QWidget* widget : group->rows()) {
            const auto* row = qobject_cast<const SettingsRow*>(widget);
            texts.append(row->titleLabel()->text() + " | " + (row->detailLabel() ? row->detailLabel()->text() : ""));
        }
        return texts;
    }
    // A row is found by an object name that ends in ":" and the token, so a revoked row that has
    // been taken away gives null.
    static QWidget* rowOf(const QWidget& page, const QString& token)
    {
        for (QWidget* row : page.findChildren<SettingsRow*>())
            if (row->objectName().endsWith(":" + token))
                return row;
        return nullptr;
    }
    static void click(QWidget* row, const QString& button)
    {
        // A failed ASSERT here returns only from this helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(row);
        auto* found = row->findChild<QPushButton*>(button);
        ASSERT_TRUE(found);
        found->click();
    }
    static QByteArray read(const QString& path)
    {
        // A file that is missing or cannot be read gives an empty array.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<Preferences> m_prefs;
    Prompts m_prompts;
    std::unique_ptr<ReviewersPage> m_page;
    // Only tests clear this list; the runner only appends to it.
    QList<Shown> m_alerts;
    std::deque<Answer> m_answers;
    // Sender keys are 32 fixed bytes in base64url; Identity::fingerprint of the same raw bytes is
    // the key the page shows.
    const QString m_boKey = base64url(QByteArray(32, 'b'));
    const QString m_deeKey = base64url(QByteArray(32, 'd'));
    // Set only by fillTwoLabels.
    QString m_bo2, m_dee, m_link2, m_bo10, m_link10;
};

} // namespace tolvan::test
