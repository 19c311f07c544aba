// The send window's view over a draft of real entries: what it lists and in
// which order, when Send is offered, and what its owner hears on Cancel and
// Send. Its images are real files; the owner is the test.
#include "review/SendView.h"

#include "PlainTexts.h"

#include "core/Preferences.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

namespace tolvan {
namespace {

using test::expectPlainTexts;
using test::hostileMarkup;

// The file name is padded to two digits: index 3 gives "03.webp", one of the three images SetUp
// writes.
SessionEntry shot(qint64 index, std::optional<QString> note = std::nullopt, std::optional<QString> kind = std::nullopt)
{
    return SessionEntry{.index = index, .file = QStringLiteral("%1.webp").arg(index, 2, 10, QChar(u'0')), .note = note,
                        .kind = kind};
}

// afterImage is the index of the shot the note follows; 0 places it before every shot.
TextNote textNote(qint64 number, qint64 afterImage, const QString& text)
{
    return TextNote{.number = number, .afterImage = afterImage, .text = text};
}

// The recipient the header names, "To Ann · Shop", along with the fingerprint of signKey.
Invite invite()
{
    Invite made;
    made.name = QStringLiteral("Ann");
    made.label = QStringLiteral("Shop");
    made.signKey = QStringLiteral("11mRGGLxYtsKB_1YkDQKFy4votNruwQrqjSnpOxPRDo");
    return made;
}

class SendViewTest : public ::testing::Test {
protected:
    // The reviewer name is set, so Send can be enabled by default.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_prefs = std::make_unique<Preferences>(m_dir.path() + "/settings.ini");
        m_prefs->setReviewerName(QStringLiteral("Bo"));
        // Three solid 320×200 images, 01.webp to 03.webp, with red at 40, 80 and 120; Qt picks the
        // format from the suffix and fails the setup if it cannot save.
        for (int i = 1; i <= 3; ++i) {
            QImage image(320, 200, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 90, 160));
            ASSERT_TRUE(image.save(m_dir.path() + QStringLiteral("/%1.webp").arg(i, 2, 10, QChar(u'0'))));
        }
    }

    // Each callback logs a line in m_calls, so tests compare the whole sequence. onSend returns
    // m_answer: nullopt lets the send go on, a string is an error. The last argument reads
    // m_available each time it is called.
    std::unique_ptr<SendView> make(const Session& session, std::optional<Invite> recipient = invite())
    {
        SendView::Callbacks callbacks;
        callbacks.onRemove = [this](qint64 index) { m_calls.append(QStringLiteral("remove %1").arg(index)); };
        callbacks.onNotesChanged = [this](const QHash<qint64, QString>& notes) {
            QStringList pairs;
            for (auto it = notes.cbegin(); it != notes.cend(); ++it)
                pairs.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
            // Sorted because QHash gives no fixed order.
            pairs.sort();
            m_calls.append("notes " + pairs.join(u','));
        };
        callbacks.onTextNotesChanged = [this](const QList<TextNote>& notes) {
            QStringList texts;
            for (const TextNote& note : notes)
                texts.append(note.text);
            m_calls.append("textNotes " + texts.join(u','));
        };
        callbacks.onSend = [this](const QList<SessionEntry>& entries, const QString& name, const QString& comment) {
            m_sent = entries;
            // The two-argument arg fills %2 with the name and %3 with the comment.
            m_calls.append(QStringLiteral("send %1 [%2] [%3]").arg(entries.size()).arg(name, comment));
            return m_answer;
        };
        callbacks.onCancel = [this] { m_calls.append("cancel"); };
        auto view = std::make_unique<SendView>(m_dir.path(), session, recipient, std::move(callbacks), *m_prefs,
                                               [this] { return m_available; });
        view->show();
        return view;
    }

    // The list's rows from the top: "shot-N" or "note-N".
    static QStringList rows(SendView& view)
    {
        // Only direct children of the list's content widget that have an object name and are
        // visible within it count as rows.
        QStringList names;
        auto* area = view.findChild<QScrollArea*>("sendList");
        for (QObject* child : area->widget()->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->objectName().isEmpty() && widget->isVisibleTo(area->widget()))
                names.append(widget->objectName());
        }
        return names;
    }
    // Both helpers dereference findChild without a check, so the named child must exist.
    static QString label(SendView& view, const char* name) { return view.findChild<QLabel*>(name)->text(); }
    static QPushButton& button(SendView& view, const char* name) { return *view.findChild<QPushButton*>(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
    QStringList m_calls;
    QList<SessionEntry> m_sent;
    // nullopt by default: sends succeed unless a test sets an error.
    std::optional<QString> m_answer;
    bool m_available = true;
};

// Notes after 0 or after a shot not in the list (7) come first in number order; note-2, after shot
// 3, follows it. Once shot 3 goes, note-2 moves up among them: note-1, note-2, note-3.
TEST_F(SendViewTest, NotesFollowTheirShotsAndMoveUpWhenTheShotGoes)
{
    const Session session{.entries = {shot(1), shot(2), shot(3)},
                          .notes = QList<TextNote>{textNote(1, 0, "a"), textNote(2, 3, "b"), textNote(3, 7, "c")}};
    auto view = make(session);
    EXPECT_EQ(rows(*view), (QStringList{"note-1", "note-3", "shot-1", "shot-2", "shot-3", "note-2"}));
    EXPECT_TRUE(label(*view, "shotCount").startsWith("3 screenshots. "));

    view->findChild<QWidget*>("shot-3")->findChild<QToolButton*>("removeShot")->click();
    // Lets the removal's queued updates run before the rows are read.
    QApplication::processEvents();
    EXPECT_EQ(m_calls, QStringList{"remove 3"});
    EXPECT_EQ(rows(*view), (QStringList{"note-1", "note-2", "note-3", "shot-1", "shot-2"}));
    EXPECT_TRUE(label(*view, "shotCount").startsWith("2 screenshots. "));

    // A note removed in the window reaches the draft with the next Cancel.
    view->findChild<QWidget*>("note-2")->findChild<QToolButton*>("removeNote")->click();
    // The window's list changes at once, but the draft hears of it only with Cancel, as "textNotes
    // a,c".
    QApplication::processEvents();
    EXPECT_EQ(rows(*view), (QStringList{"note-1", "note-3", "shot-1", "shot-2"}));
    view->cancel();
    EXPECT_EQ(m_calls, (QStringList{"remove 3", "textNotes a,c", "cancel"}));
}

TEST_F(SendViewTest, SendIsOfferedOnlyWithSomethingToSendANameAndARecipient)
{
    // An overview does not count as a shot, a note of only whitespace counts as nothing, a blank
    // name disables Send, and without a recipient the view shows a noRecipient widget.
    struct Case {
        const char* what;
        QList<SessionEntry> entries;
        QList<TextNote> notes;
        QString name;
        bool recipient;
        bool enabled;
    };
    const QList<Case> cases{
        {"an overview alone", {shot(1, {}, "overview")}, {}, "Bo", true, false},
        {"a blank note alone", {}, {textNote(1, 0, " \n ")}, "Bo", true, false},
        {"a note with a word", {}, {textNote(1, 0, "word")}, "Bo", true, true},
        {"a shot", {shot(1)}, {}, "Bo", true, true},
        {"a blank name", {shot(1)}, {}, "  ", true, false},
        {"no recipient", {shot(1)}, {}, "Bo", false, false},
    };
    for (const Case& c : cases) {
        m_prefs->setReviewerName(c.name);
        auto view = make(Session{.entries = c.entries, .notes = c.notes},
                         c.recipient ? std::optional(invite()) : std::nullopt);
        EXPECT_EQ(button(*view, "send").isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(view->findChild<QWidget*>("noRecipient") != nullptr, !c.recipient) << c.what;
    }
    // An overview alone counts as 0 screenshots.
    auto view = make(Session{.entries = {shot(1, {}, "overview")}});
    EXPECT_TRUE(label(*view, "shotCount").startsWith("0 screenshots. "));
}

TEST_F(SendViewTest, CancelAndSendHandOnWhatChanged)
{
    // Shot 1 has the note "dark", shot 2 has none, and shot 3 is an overview.
    const Session session{.entries = {shot(1, "dark"), shot(2), shot(3, {}, "overview")},
                          .notes = QList<TextNote>{textNote(1, 0, "later")}};
    {
        // Nothing changed: no note call, the notes list always.
        auto view = make(session);
        // Shot notes are reported only when they differ from the draft; text notes and cancel are
        // always reported.
        view->cancel();
        EXPECT_EQ(m_calls, (QStringList{"textNotes later", "cancel"}));
    }
    m_calls.clear();
    {
        auto view = make(session);
        auto notes = view->findChildren<QPlainTextEdit*>("note");
        // Two note fields for three entries: the overview has none.
        ASSERT_EQ(notes.size(), 2);
        notes[0]->setPlainText("darker");
        notes[0]->setPlainText("dark"); // back to where it was: not reported
        notes[1]->setPlainText("move it");
        view->findChild<QPlainTextEdit*>("comment")->setPlainText("  as typed ");
        // The name is changed after the view was built and is still what Send uses, trimmed to "Bo
        // Lind"; the comment keeps its spaces. The order is notes, text notes, then send.
        m_prefs->setReviewerName("  Bo Lind ");
        view->send();
        EXPECT_EQ(m_calls, (QStringList{"notes 2=move it", "textNotes later", "send 3 [Bo Lind] [  as typed ]"}));
        ASSERT_EQ(m_sent.size(), 3);
        EXPECT_EQ(m_sent[0].note, "dark");
        EXPECT_EQ(m_sent[1].note, "move it");
        EXPECT_EQ(m_sent[2].note, ""); // the overview too, with ""
        EXPECT_EQ(m_sent[2].kind, "overview");
    }
}

// With m_answer empty the send succeeds, and the view stays in its sending state until endSending.
TEST_F(SendViewTest, SendingLastsUntilTheOwnerReports)
{
    auto view = make(Session{.entries = {shot(1)}});
    EXPECT_EQ(button(*view, "send").text(), "Send");
    view->send();
    EXPECT_TRUE(view->sending());
    EXPECT_TRUE(view->findChild<QWidget*>("sending")->isVisible());
    EXPECT_FALSE(button(*view, "send").isEnabled());
    EXPECT_TRUE(button(*view, "cancel").isEnabled());
    // A second press makes no second package.
    view->send();
    // The second send was ignored while sending.
    EXPECT_EQ(m_calls.filter("send ").size(), 1);
    view->endSending();
    EXPECT_TRUE(button(*view, "send").isEnabled());
    EXPECT_FALSE(view->findChild<QWidget*>("sending")->isVisible());

    // An error shows in the window; no Sending follows it.
    m_answer = "Add an invite first: there is no one to send to.";
    view->send();
    EXPECT_FALSE(view->sending());
    EXPECT_TRUE(view->findChild<QLabel*>("sendError")->isVisible());
    EXPECT_EQ(label(*view, "sendError"), *m_answer);

    // Without a mailbox the button saves, and never sends.
    m_available = false;
    m_answer.reset();
    auto saving = make(Session{.entries = {shot(1)}});
    EXPECT_EQ(button(*saving, "send").text(), "Save as a file…");
    EXPECT_TRUE(label(*saving, "sealNote").startsWith("Sealed so that only the recipient can open it. Until delivery"));
    saving->send();
    EXPECT_FALSE(saving->sending());
    EXPECT_FALSE(saving->findChild<QLabel*>("sendError")->isVisible());
}

TEST_F(SendViewTest, PrivacyLineAndContextReadAsTheySay)
{
    SessionEntry two = shot(1);
    two.hidden = QList<QString>{"key", "token"};
    SessionEntry one = shot(2, {}, "overview");
    one.hidden = QList<QString>{"password"};
    // Hidden spots are summed over every entry, overviews included: 2 + 1 = 3. false leaves window
    // titles out; true sends them, with the home folder shown as ~.
    EXPECT_EQ(SendView::privacyLine({two, one}, false),
              "Tolvan hid 3 spots that looked like keys or passwords. Window titles of apps other than browsers are "
              "left out. Look at the images yourself: the check helps notice, it can miss something.");
    EXPECT_EQ(SendView::privacyLine({shot(1)}, true),
              "Window titles go with the screenshots; your home folder's name is replaced by ~. Look at the images "
              "yourself: the check helps notice, it can miss something.");

    struct Case {
        std::optional<QString> app;
        std::optional<QString> title;
        QString context;
    };
    // App and title are joined with " · ", the app alone stands as it is, and neither gives "".
    for (const Case& c : QList<Case>{{"Firefox", {}, "Firefox"}, {"Firefox", "Shop", "Firefox · Shop"}, {{}, {}, ""}}) {
        SessionEntry entry = shot(1);
        entry.app = c.app;
        entry.windowTitle = c.title;
        EXPECT_EQ(SendView::context(entry), c.context);
    }
}

TEST_F(SendViewTest, TheHeaderNamesTheRecipientAndItsKey)
{
    auto view = make(Session{.entries = {shot(1)}});
    EXPECT_EQ(label(*view, "recipient"), "To Ann · Shop");
    // Five groups of four uppercase hex digits, separated by spaces.
    EXPECT_TRUE(QRegularExpression("^Key [0-9A-F]{4}( [0-9A-F]{4}){4}$").match(label(*view, "recipientKey")).hasMatch())
        << label(*view, "recipientKey").toStdString();
    Invite broken = invite();
    broken.signKey = "not a key!";
    auto other = make(Session{.entries = {shot(1)}}, broken);
    // A sign key that cannot be read leaves nothing after "Key ".
    EXPECT_EQ(label(*other, "recipientKey"), "Key ");
}

TEST_F(SendViewTest, TheRecipientAndTheWindowsShowAsTheyStand)
{
    Invite to = invite();
    // Both the recipient's line and the shot's context must show hostileMarkup as plain text, in 2
    // labels.
    to.name = hostileMarkup + " Ann";
    to.label = hostileMarkup + " shop";
    SessionEntry entry = shot(1);
    entry.app = hostileMarkup + " Firefox";
    entry.windowTitle = hostileMarkup + " Checkout";
    auto view = make(Session{.entries = {entry}}, to);
    // The recipient's line and the shot's context.
    expectPlainTexts(*view, hostileMarkup, 2);
}

TEST_F(SendViewTest, ThumbnailsAreReadOnlyForRowsShownAndTheListIsBounded)
{
    QList<SessionEntry> entries;
    // 40 entries over the three files: i = 1 gives 02.webp, i = 2 gives 03.webp, i = 3 gives
    // 01.webp.
    for (int i = 1; i <= 40; ++i) {
        SessionEntry entry = shot(i);
        entry.file = QStringLiteral("%1.webp").arg(1 + i % 3, 2, 10, QChar(u'0'));
        entries.append(entry);
    }
    // The decode counter is static, so the test measures the difference.
    const qint64 before = SendView::thumbnailsDecoded();
    auto view = make(Session{.entries = entries});
    auto* area = view->findChild<QScrollArea*>("sendList");
    EXPECT_GE(area->height(), SendView::listMin);
    EXPECT_LE(area->height(), SendView::listMax);
    EXPECT_EQ(view->width(), SendView::fixedWidth);
    (void)view->grab();
    // grab paints the view; with the list's height bounded, only the rows in sight decode their
    // thumbnails, which is between 1 and 9 of the 40.
    const qint64 shown = SendView::thumbnailsDecoded() - before;
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, 10);
}

} // namespace
} // namespace tolvan
