// The feedback form: its cuts keeping the cursor, when Send is offered,
// dictated text joining the message, and real sends through the mailbox
// test server, read on the developer's side, refused, or outliving the form.
#include "FeedbackFixture.h"
#include "FeedbackFormRig.h"
#include "core/Translations.h"
#include "foundation/Graphemes.h"
#include "review/TopicChip.h"
#include "support/WaitUntil.h"

#include "exchange/DeviceKeys.h"
#include "support/RefusingKeyring.h"

#include <QApplication>
#include <QKeyEvent>

namespace tolvan {
namespace {

using DeveloperFeedback::Topic;
using test::waitUntil;
using Phase = DeveloperFeedbackView::Phase;

// Tests the feedback form DeveloperFeedbackView, built through test::FormRig, which exposes the
// message and contact editors, buttons and labels by name, a fake speech engine and a done
// counter. The message is cut to 5000 characters and the contact to 200, both counted as
// graphemes, and the cursor stays after the inserted text. Send is offered for a message that is
// not blank while no speech is being transcribed, and dictated text is appended after one space.
// The fixture cases send for real, then read the developer's inbox, the form's problem line and
// the toasts, including sends that finish after the form was cancelled or destroyed. family is one
// emoji of seven UTF-16 units.
const QString family = QStringLiteral("👨‍👩‍👧");

// Finds the chip for a topic among the form's children, or nullptr if there is none.
TopicChip* chip(DeveloperFeedbackView& view, Topic topic)
{
    for (TopicChip* chip : view.findChildren<TopicChip*>())
        if (chip->topic() == topic)
            return chip;
    return nullptr;
}

TEST(DeveloperFeedbackView, TheMessageIsCutTo5000CharactersWhereverTheCursorIs)
{
    // The surplus is dropped from the end of the whole message, not from the paste. In the middle
    // case 4990 + 16 = 5006, so six "a" go from the tail: 4974 remain after the paste, and the
    // cursor sits at 10 + 16 = 26.
    const struct {
        const char* name;
        QString before;
        int cursor; // where the paste goes
        QString pasted;
        QString after;
        int cursorAfter;
    } cases[] = {
        {"6000 pasted", "", 0, QString(6000, u'a'), QString(5000, u'a'), 5000},
        {"100,000 pasted", "", 0, QString(100'000, u'b'), QString(5000, u'b'), 5000},
        {"a paste in the middle keeps the cursor after it", QString(4990, u'a'), 10, "0123456789abcdef",
         QString(10, u'a') + "0123456789abcdef" + QString(4974, u'a'), 26},
        {"an emoji at the cut stays whole", QString(4999, u'a'), 4999, family + family,
         QString(4999, u'a') + family, 4999 + int(family.size())},
        {"combining marks stay with their letter", QString(4999, u'a'), 4999, "e\u0301\u0323x",
         QString(4999, u'a') + "e\u0301\u0323", 5002},
    };
    // At the cut a character is kept or dropped whole. The first emoji fits as the 5000th and
    // moves the cursor 7 units. The accented e (3 units) fits and the x after it does not, which
    // gives 5002.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig and form for each case, so no text or cursor carries over.
        test::FormRig rig;
        DeveloperFeedbackView& view = rig.make();
        rig.message().setPlainText(c.before);
        QTextCursor cursor = rig.message().textCursor();
        cursor.setPosition(c.cursor);
        rig.message().setTextCursor(cursor);
        rig.message().insertPlainText(c.pasted);
        EXPECT_EQ(view.message(), c.after);
        EXPECT_EQ(rig.message().textCursor().position(), c.cursorAfter);
        // The counter counts graphemes, so 5002 units of text read as 5000.
        EXPECT_EQ(rig.label("counter").text(), QStringLiteral("%1 / 5000").arg(Graphemes::count(c.after)));
    }
}

TEST(DeveloperFeedbackView, KeysAtTheLimitAddNothingButStillEdit)
{
    // Sends a key press straight to the editor, as typing would.
    const auto press = [](QWidget& target, Qt::Key key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&target, &down);
    };
    test::FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    // Exactly 5000 characters ending in "b", so it shows when the last character is removed.
    const QString full = QString(4999, u'a') + "b";
    rig.message().setPlainText(full);
    rig.message().moveCursor(QTextCursor::End);
    // At the limit a letter and Return are both swallowed.
    press(rig.message(), Qt::Key_X, "x");
    press(rig.message(), Qt::Key_Return, "\r");
    EXPECT_EQ(view.message(), full);
    // Typing over a selection replaces it.
    rig.message().moveCursor(QTextCursor::Start);
    rig.message().moveCursor(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    // Replacing one selected character keeps the count at 5000, so it is allowed.
    press(rig.message(), Qt::Key_Z, "z");
    EXPECT_EQ(view.message(), "z" + full.mid(1));
    rig.message().moveCursor(QTextCursor::End);
    // Backspace still works at the limit; removing the "b" leaves room for one more key.
    press(rig.message(), Qt::Key_Backspace, "\b");
    EXPECT_EQ(view.message(), "z" + QString(4998, u'a'));
    press(rig.message(), Qt::Key_X, "x");
    EXPECT_EQ(view.message(), "z" + QString(4998, u'a') + "x");
    EXPECT_EQ(rig.label("counter").text(), QStringLiteral("5000 / 5000"));
}

TEST(DeveloperFeedbackView, TheContactIsCutTo200WithTheCursorKept)
{
    test::FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    rig.contact().setText(QString(190, u'c'));
    rig.contact().setCursorPosition(5);
    // 190 + 20 = 210, so ten "c" are dropped from the end: 5 + 20 + 175 = 200, with the cursor
    // after the insert at 25.
    rig.contact().insert(QString(20, u'x'));
    EXPECT_EQ(view.contact(), QString(5, u'c') + QString(20, u'x') + QString(175, u'c'));
    EXPECT_EQ(rig.contact().cursorPosition(), 25);
    // The field cuts spaces but does not trim them: 250 spaces become 200.
    rig.contact().setText(QString(250, u' '));
    EXPECT_EQ(view.contact().size(), 200);
}

TEST(DeveloperFeedbackView, SendIsOfferedForAMessageWhileEditingAndNotTranscribing)
{
    const struct {
        const char* name;
        QString message;
        bool offered;
    } cases[] = {
        {"empty", "", false},
        {"spaces and new lines", "  \n\n \t ", false},
        {"a word", "  hi ", true},
        {"right to left", "שלום", true},
    };
    // One form is reused, so setPlainText alone must update both canSend and the button.
    test::FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    for (const auto& c : cases) {
        rig.message().setPlainText(c.message);
        EXPECT_EQ(view.canSend(), c.offered) << c.name;
        EXPECT_EQ(rig.button("send").isEnabled(), c.offered) << c.name;
    }
    // While the last words turn into text, neither Send nor the voice button.
    rig.engine->holdPasses = true;
    rig.button("dictate").click();
    ASSERT_EQ(view.voice().state(), FeedbackVoice::State::listening);
    EXPECT_EQ(rig.button("dictate").text(), QStringLiteral("Stop"));
    EXPECT_EQ(rig.label("voiceStatus").text(), QStringLiteral("Listening…"));
    rig.say(1);
    // The second click stops listening and starts transcription; while it runs, Send and the voice
    // button are disabled.
    rig.button("dictate").click();
    EXPECT_EQ(view.voice().state(), FeedbackVoice::State::transcribing);
    EXPECT_EQ(rig.label("voiceStatus").text(), QStringLiteral("Turning speech into text…"));
    EXPECT_FALSE(view.canSend());
    EXPECT_FALSE(rig.button("send").isEnabled());
    EXPECT_FALSE(rig.button("dictate").isEnabled());
    rig.engine->finishPasses();
    // finishPasses releases the held pass; the text arrives asynchronously, hence the wait for
    // idle.
    ASSERT_TRUE(waitUntil([&] { return view.voice().state() == FeedbackVoice::State::idle; }, 5000));
    EXPECT_TRUE(rig.button("send").isEnabled());
    EXPECT_TRUE(view.message().endsWith(" heard 16000"));
}

TEST(DeveloperFeedbackView, DictatedTextJoinsWithOneSpace)
{
    // A space is added only to a message that is not empty and does not already end in a space; a
    // trailing newline still gets one. The joined text is cut too: 4995 + " heard 16000" would
    // overflow, so it stops at " hear", 4995 + 5 = 5000.
    const struct {
        QString before, after;
    } cases[] = {
        {"", "heard 16000"},
        {"It broke", "It broke heard 16000"},
        {"It broke ", "It broke heard 16000"},
        {"It broke\n", "It broke\n heard 16000"},
        {QString(4995, u'a'), QString(4995, u'a') + " hear"},
    };
    for (const auto& c : cases) {
        test::FormRig rig;
        DeveloperFeedbackView& view = rig.make();
        rig.message().setPlainText(c.before);
        rig.button("dictate").click();
        rig.say(1);
        // Dictated text arrives asynchronously, so the test waits for the message to change.
        ASSERT_TRUE(waitUntil([&] { return view.message() != c.before; }, 5000));
        EXPECT_EQ(view.message(), c.after);
    }
}

TEST(DeveloperFeedbackView, VoiceProblemsShowInTheVoiceRowAndNeverBlockSending)
{
    const struct {
        const char* name;
        bool model, allowed;
        QString problem;
    } cases[] = {
        {"no model", false, true, "The speech model is not downloaded: Settings → Voice."},
        {"no microphone", true, false, "Tolvan has no access to the microphone."},
    };
    // A voice problem shows only in the voiceProblem label; the send problem stays empty and Send
    // stays enabled.
    for (const auto& c : cases) {
        test::FormRig rig(c.model);
        rig.allowed = c.allowed;
        DeveloperFeedbackView& view = rig.make();
        rig.message().setPlainText("hi");
        rig.button("dictate").click();
        EXPECT_EQ(rig.label("voiceProblem").text(), c.problem) << c.name;
        EXPECT_EQ(view.problem(), std::nullopt) << c.name;
        EXPECT_TRUE(rig.button("send").isEnabled()) << c.name;
    }
}

class DeveloperFeedbackViewTest : public test::FeedbackFixture {};

TEST_F(DeveloperFeedbackViewTest, ChosenInRussianTheTopicsArriveInEnglishAndTheFormCloses)
{
    // In Russian the chips show translated titles, but the sent text must still use the English
    // ones.
    installTranslations(*QCoreApplication::instance(), AppLanguage::russian);
    test::FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    view.show();
    EXPECT_EQ(chip(view, Topic::marks)->text(), DeveloperFeedback::title(Topic::marks));
    EXPECT_NE(chip(view, Topic::marks)->text(), QStringLiteral("Marks"));
    // Voice and Marks are chosen and Chat is switched on and off, so two topics go out, in the
    // order Marks, Voice.
    chip(view, Topic::voice)->click();
    chip(view, Topic::marks)->click();
    chip(view, Topic::chat)->click();
    chip(view, Topic::chat)->click();
    // The checked chips survive the switch back to English.
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
    EXPECT_TRUE(chip(view, Topic::marks)->isChecked());
    rig.message().setPlainText("\n The loupe is too small. ");
    rig.contact().setText("bo@example.org");
    // The phase changes at once and the send runs asynchronously, leaving Cancel live and the
    // sending indicator shown.
    view.send();
    EXPECT_EQ(view.phase(), Phase::sending);
    EXPECT_FALSE(rig.button("send").isEnabled());
    EXPECT_TRUE(rig.button("cancel").isEnabled());
    EXPECT_TRUE(view.findChild<QWidget*>("sending")->isVisibleTo(&view));
    // The send goes through the real test server, hence the wait of up to 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return !m_toasts.isEmpty(); }, 20'000));
    EXPECT_EQ(m_toasts, QStringList{"Thank you! The developer got your feedback. (2 s)"});
    // Success shows one thanks toast and signals done once.
    EXPECT_EQ(rig.done, 1);

    const auto items = developerFetches();
    ASSERT_EQ(items.size(), 1);
    // The developer reads the message and contact as trimmed.
    const auto message = FeedbackInbox::message(m_inbox->folder(items[0].id()));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(
        "About: Marks, Voice\n\nThe loupe is too small.\n\nContact: bo@example.org\n\nTolvan "))
        << message->toStdString();
    EXPECT_EQ(items[0].manifest.from.name, QStringLiteral("Bo"));
}

TEST_F(DeveloperFeedbackViewTest, AFailedSendKeepsEverythingAndSaysWhy)
{
    test::RefusingKeyring refusing{m_files};
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString problem;
    } cases[] = {
        {"the day's limit", [&] { m_server.on("POST", "/feedback", test::Behaviour::error(429, "too_many")); },
         "You have sent 10 messages today, the limit. Try again tomorrow."},
        {"offline",
         [&] {
             Mailbox::Config config = Mailbox::config();
             config.baseUrl = QUrl("http://127.0.0.1:1/v1");
             Mailbox::configure(config);
         },
         "Could not reach Tolvan's mailbox. Check the internet connection, or save the edits as a file."},
        {"no keys",
         [&] {
             refusing.refuseReads();
             refusing.refuseAdds();
             // As in the case before it, the base URL still cannot be reached; the expected text
             // is the key failure.
             DeviceKeys::shared().restart(refusing);
         },
         "Tolvan could not make its keys: the keyring refused."},
    };
    test::FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    view.show();
    rig.message().setPlainText("It broke");
    rig.contact().setText("@bo");
    chip(view, Topic::other)->click();
    // The same form is sent three times. Each failure must return it to editing with the reason
    // shown and every input unchanged, so it can be sent again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        view.send();
        ASSERT_TRUE(waitUntil([&] { return view.phase() == Phase::editing; }, 20'000));
        EXPECT_EQ(view.problem(), c.problem);
        EXPECT_EQ(rig.label("problem").text(), c.problem);
        EXPECT_TRUE(rig.label("problem").isVisibleTo(&view));
        EXPECT_EQ(view.message(), QStringLiteral("It broke"));
        EXPECT_EQ(view.contact(), QStringLiteral("@bo"));
        EXPECT_EQ(view.topics(), QList<Topic>{Topic::other});
        EXPECT_TRUE(rig.button("send").isEnabled());
        EXPECT_EQ(rig.done, 0);
        // Clears the server overrides only; the config changed by the offline case stays.
        m_server.clearOverrides();
    }
    // Failures show only in the form, never as a toast.
    EXPECT_TRUE(m_toasts.isEmpty());
    // Puts the real keyring back for the shared DeviceKeys.
    DeviceKeys::shared().restart(m_files);
    // The next press clears the line.
    view.send();
    // send clears the problem at once, before any answer.
    EXPECT_EQ(view.problem(), std::nullopt);
    EXPECT_FALSE(rig.label("problem").isVisibleTo(&view));
}

TEST_F(DeveloperFeedbackViewTest, CancelWhileSendingClosesAndTheThanksStillFollow)
{
    // The answer comes a byte at a time: the send is under way for a while.
    m_server.on("POST", "/feedback", test::Behaviour::drip(201, QByteArray(20, ' '), 1, std::chrono::milliseconds(20)));
    test::FormRig rig;
    DeveloperFeedbackView& view = rig.make();
    view.show();
    rig.message().setPlainText("Bye");
    view.send();
    ASSERT_EQ(view.phase(), Phase::sending);
    // Cancel closes the form and signals done once, but it does not stop the send.
    rig.button("cancel").click();
    EXPECT_EQ(rig.done, 1);
    EXPECT_FALSE(view.isVisible());
    // The send still finishes with its thanks, and done is not signalled a second time.
    ASSERT_TRUE(waitUntil([&] { return !m_toasts.isEmpty(); }, 20'000));
    EXPECT_EQ(m_toasts, QStringList{"Thank you! The developer got your feedback. (2 s)"});
    EXPECT_EQ(rig.done, 1);
}

TEST_F(DeveloperFeedbackViewTest, WorkThatEndsAfterTheFormIsGoneTouchesNothing)
{
    // The slow answer keeps the send under way while the form is destroyed.
    m_server.on("POST", "/feedback", test::Behaviour::drip(201, QByteArray(20, ' '), 1, std::chrono::milliseconds(20)));
    test::FormRig rig;
    // A dictation pass is held as well, so two pieces of work are pending when the form goes.
    rig.engine->holdPasses = true;
    DeveloperFeedbackView& view = rig.make();
    view.show();
    rig.message().setPlainText("Gone");
    rig.button("dictate").click();
    rig.say(1);
    ASSERT_EQ(rig.engine->heldPasses.size(), 1);
    view.send();
    // Destroys the form while both the send and the pass are pending.
    rig.view.reset();
    // The pass ends after the form is gone and must not reach into it.
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return !m_toasts.isEmpty(); }, 20'000));
    // The send still ends with its toast, but a destroyed form never signals done.
    EXPECT_EQ(rig.done, 0);
}

} // namespace
} // namespace tolvan
