/*
 * Builds on MailboxTest: SetUp lets the base set itself up and calls syncedInvite, then opens
 * settings and a recipient store in the temporary home. It also installs an alert runner that
 * records each dialog and answers it from m_answers, builds InviteActions with test hooks, and
 * collects toasts. Tests queue their Answers before starting an action, and settle waits for the
 * actions to finish. TearDown clears the toast presenter and drops the actions before the base
 * tears down.
 */
#pragma once

// Invites on both sides of one computer: the maker's invite store and the
// mailbox test server in this process (MailboxTest), and a reviewer's
// recipient store and settings in the same private home. The dialogs are
// answered by the test, which may type into their fields first.
#include "core/AppMode.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "exchange/RecipientStore.h"
#include "exchange/SigningKey.h"
#include "foundation/Encodings.h"
#include "mailbox/MailboxFixture.h"
#include "review/InviteActions.h"
#include "review/Prompts.h"

#include <QComboBox>
#include <QLineEdit>

#include <deque>

namespace tolvan::test {

using Behaviour = MailboxServer::Behaviour;

// What the test does with one dialog: the button it presses, after typing
// into the dialog's text field and choosing in its pop-up.
struct Answer {
    // Implicit from a C string, so a test can queue a bare button label such as "Add".
    Answer(const char* button) : button(QString::fromUtf8(button)) {}
    Answer(QString button, std::optional<QString> type = std::nullopt, std::optional<int> choose = std::nullopt)
        : button(std::move(button)), type(std::move(type)), choose(choose)
    {
    }

    QString button;
    std::optional<QString> type;
    std::optional<int> choose;
};

class InviteFixture : public MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        syncedInvite();
        m_prefs = std::make_unique<Preferences>(m_dir.path() + "/settings.ini");
        m_recipients = std::make_unique<RecipientStore>(m_dir.path() + "/Recipients.json", m_clock);
        // The record is taken before any typing, so m_alerts holds the field's first text and
        // placeholder. With no queued answer, done gets -1. The answer's button is looked up by
        // indexOf, so buttons {"Cancel", "Add"} with answer "Add" give done(1), and a label that
        // is not among the buttons also gives -1.
        m_prompts.setAlertRunner([this](const Prompts::Alert& alert, std::function<void(int)> done) {
            Shown shown{alert, {}, {}, {}};
            if (alert.accessory) {
                if (QLineEdit* field = fieldOf(alert.accessory)) {
                    shown.fieldText = field->text();
                    shown.placeholder = field->placeholderText();
                }
                if (auto* popup = alert.accessory->findChild<QComboBox*>())
                    for (int i = 0; i < popup->count(); ++i)
                        shown.items.append(popup->itemText(i));
            }
            m_alerts.append(shown);
            if (m_answers.empty()) {
                if (done)
                    done(-1);
                return;
            }
            // Copied, not referenced, because pop_front on the next line destroys the front
            // element.
            const Answer answer = m_answers.front();
            m_answers.pop_front();
            if (alert.accessory) {
                QLineEdit* field = fieldOf(alert.accessory);
                if (field && answer.type)
                    field->setText(*answer.type);
                // The pop-up choice is set only when the accessory holds a QComboBox and the
                // answer names an index.
                if (auto* popup = alert.accessory->findChild<QComboBox*>(); popup && answer.choose)
                    popup->setCurrentIndex(*answer.choose);
            }
            if (done)
                done(int(alert.buttons.indexOf(answer.button)));
        });
        makeActions();
        Toast::setPresenter([this](const QString& text, double seconds) {
            m_toasts.append(text);
            // Every toast in these tests is expected to last exactly 2 seconds.
            EXPECT_EQ(seconds, 2);
        });
    }
    // The actions over the stores now, with the test's hands.
    void makeActions()
    {
        // Dereferences the current stores, so any later replacement of m_recipients or m_prefs has
        // to be followed by another call to makeActions.
        m_actions = std::make_unique<InviteActions>(
            InviteActions::Services{*m_recipients, *m_store, *m_prefs, m_prompts});
        m_actions->switchToReview = [this] {
            ++m_switches;
            m_prefs->setMode(AppMode::review);
            m_prefs->setModeChosen(true);
        };
        m_actions->offerEarlierShots = [this](const Invite& invite) { m_offered.append(invite.id()); };
        m_actions->clipboardText = [this] { return m_clipboard; };
        m_actions->copyLink = [this](const QString& link) { m_copied.append(link); };
        m_actions->askNotifications = [this] { ++m_asked; };
        m_actions->hostName = [this] { return m_host; };
    }
    void TearDown() override
    {
        Toast::setPresenter({});
        // The actions are dropped first because they were built over the base's store, m_store.
        m_actions.reset();
        MailboxTest::TearDown();
    }

    // The accessory may itself be the line edit or only contain one. When it is neither, findChild
    // returns null, and callers check for that.
    static QLineEdit* fieldOf(QWidget* accessory)
    {
        if (auto* field = qobject_cast<QLineEdit*>(accessory))
            return field;
        return accessory->findChild<QLineEdit*>();
    }

    // An invite signed by another key than this computer's, named `name`.
    static Invite otherKeyInvite(const Invite& from, const QString& name)
    {
        // A fresh key on each call, so signKey never matches this computer's key. The old
        // signature is cleared before re-signing, and value() throws if signing failed.
        const auto key = SigningKey::generate();
        EXPECT_TRUE(key);
        Invite invite = from;
        invite.name = name;
        invite.signKey = base64url(key->publicKey());
        invite.sig.reset();
        return invite.signedBy(*key).value();
    }
    // Waits up to 20 seconds for the actions to report nothing pending.
    void settle() { EXPECT_TRUE(waitUntil([&] { return m_actions->pending() == 0; }, 20'000)); }

    struct Shown {
        Prompts::Alert alert;
        QString fieldText;
        QString placeholder;
        QStringList items;
    };

    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<RecipientStore> m_recipients;
    Prompts m_prompts;
    std::unique_ptr<InviteActions> m_actions;
    QList<Shown> m_alerts;
    std::deque<Answer> m_answers;
    QStringList m_toasts;
    QStringList m_offered;
    QStringList m_copied;
    QString m_clipboard;
    // Returned to the actions through the hostName hook.
    QString m_host = QStringLiteral("atelier");
    int m_switches = 0;
    int m_asked = 0;
};

} // namespace tolvan::test
