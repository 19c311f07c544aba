// "My edits" and the sent-edit detail on a real X server, over a real sent
// edit (a draft sent to the mailbox test server, its shots archived) and
// verdicts that really go out: pictures of the board empty, full, with the
// send-back box open and with an error, and of the sheet answering,
// returning, with an error and with its shots gone, in both palettes.
#include "ReviewFixture.h"

#include "core/AppLanguage.h"
#include "core/Translations.h"
#include "review/MyEditsView.h"
#include "review/SentDetailView.h"
#include "support/SettingsPalette.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace tolvan::test {
namespace {

// Builds on ReviewFixture's sent draft and mailbox server, adding a top-level window that hosts
// the board, the palette held across the test, and helpers that picture a window and check its
// texts and controls. Each test runs a pass per palette, and startOver resets the store between
// passes so one pass never sees the other's items.
class MyEditsDesktopTest : public ReviewFixture {
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so a skipped test builds nothing; TearDown checks
        // the same condition so it never tears down what SetUp did not make.
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ReviewFixture::SetUp();
        // startOver replaces the application palette, so the one in force is kept here and
        // TearDown puts it back for later tests.
        m_palette = QApplication::palette();
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        // The window goes first: its view was handed the store and a callback into m_actions, and
        // the base TearDown would otherwise destroy those while the view still exists.
        m_window.reset();
        QApplication::setPalette(m_palette);
        ReviewFixture::TearDown();
    }

    // Sends the fixture's draft for real: the item that records its archive.
    SentStore::Sent sendDraft()
    {
        // Order matters: the draft must exist before the send window opens, and settle runs
        // pending events so the store holds the new item before it is read.
        draft();
        m_actions->showSendWindow();
        m_actions->sendView()->send();
        settle();
        // EXPECT rather than ASSERT because the helper returns a value; on an empty store it hands
        // back a default item instead of reading last() of an empty list.
        EXPECT_FALSE(m_sent->items().isEmpty());
        return m_sent->items().isEmpty() ? SentStore::Sent{} : m_sent->items().last();
    }
    // A pass in one palette starts with the invite and no sent edits.
    void startOver(bool dark)
    {
        // The palette is set before any view is built, so the pictures of this pass come up in it.
        QApplication::setPalette(settingsPalette(dark));
        // The board test removes the invite near the end of each pass, so without this the dark
        // pass would start with no invite and its verdicts would fail.
        m_recipients->add(m_invite);
        // The old file goes so the new store starts empty; its path is read from the old store
        // before the assignment below replaces it.
        QFile::remove(m_sent->path());
        m_sent = std::make_unique<SentStore>(m_sent->path(), *m_recipients, m_clock, m_counts);
        // The actions are rebuilt because they were given the old store by reference and would
        // otherwise refer to the destroyed one.
        m_actions = std::make_unique<ReviewActions>(
            ReviewActions::Services{*m_sessions, *m_recipients, *m_sent, *m_prefs, m_prompts});
    }

    // Each call replaces m_window and destroys the previous view with it, so a reference returned
    // by an earlier call must not be used after the next call.
    MyEditsView& shown()
    {
        m_window = std::make_unique<QWidget>(nullptr, Qt::Window);
        m_window->setWindowTitle("My edits");
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new MyEditsView(
            *m_sent,
            [this](const SentStore::Sent& item, bool accept, const QString& comment) {
                // The callback reaches m_actions through this, so it always uses the actions
                // startOver built last.
                return m_actions->sendVerdict(item, accept, comment);
            },
            &ReviewActions::session);
        layout->addWidget(view);
        // A fixed size gives each picture the same dimensions in both palettes.
        m_window->resize(1180, 720);
        m_window->show();
        // A window that is not yet exposed would give a blank picture, so the view is returned
        // only after exposure.
        EXPECT_TRUE(waitUntil([&] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }));
        return *view;
    }
    void look(QWidget& window, const QString& name, const QStringList& controls)
    {
        QApplication::processEvents();
        // The condition never holds, so the call serves as a 250 ms pause that lets layout and
        // painting finish before the shot.
        waitUntil([] { return false; }, 250);
        const WindowShot shot = WindowShot::take(window, name);
        // The picture's name goes into the failure message, then every text must fit and each
        // named control must be present.
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        expectTextsFit(window);
        expectControls(window, controls);
    }
    QWidget* card(MyEditsView& view, const QString& id)
    {
        // Cards carry the object name "card" and their item's id in the "itemId" property; nullptr
        // when no card matches.
        for (QWidget* card : view.findChildren<QWidget*>(QStringLiteral("card"))) {
            if (card->property("itemId").toString() == id)
                return card;
        }
        return nullptr;
    }
    static SentStore::Sent item(const QString& id, EditState state, const QString& label, const Invite& to, qint64 age)
    {
        // Ages count back from the current UTC time, so 90'000 gives a sent moment 25 hours ago
        // and 60 one minute ago; recipient and maker come from the invite the fixture holds.
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-age);
        return SentStore::Sent{.id = id,
                               .recipient = to.id(),
                               .maker = to.name,
                               .label = label,
                               .title = QStringLiteral("The %1 edit: the header and the menu").arg(id),
                               .images = 2,
                               .sentAt = at,
                               .state = state,
                               .note = std::nullopt,
                               .folder = std::nullopt,
                               .replyAt = std::nullopt,
                               .updatedAt = at};
    }

    QPalette m_palette;
    std::unique_ptr<QWidget> m_window;
};

TEST_F(MyEditsDesktopTest, TheBoardInBothPalettes)
{
    // One full pass per palette, each starting from an empty store.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString palette = dark ? "dark" : "light";
        startOver(dark);

        MyEditsView& empty = shown();
        // The empty board is pictured before anything is sent.
        look(*m_window, "my-edits-" + palette + "-empty", {"project", "checkNow", "column-sent", "column-confirmed"});

        const SentStore::Sent sent = sendDraft();
        // Only a done card offers "Not right…" and "Accept", so the real sent item is moved to
        // done before the board is rebuilt.
        m_sent->set(sent.id, EditState::done);
        SentStore::Sent returned = item("returned", EditState::returned, m_invite.label, m_invite, 4000);
        returned.note = QStringLiteral("Moved the price next to the button; the currency sign is back.");
        m_sent->append(returned);
        m_sent->append(item("working", EditState::working, "Blog", m_invite, 9000));
        m_sent->append(item("new", EditState::received, "Blog", m_invite, 60));
        SentStore::Sent closed = item("closed", EditState::confirmed, m_invite.label, m_invite, 90'000);
        // A 600-character title, to show how a card clamps a long text.
        closed.title = QString(600, u'w');
        m_sent->append(closed);
        // "blog" in lower case stands next to "Blog", so the picker holds both labels.
        SentStore::Sent other = item("done2", EditState::done, "blog", m_invite, 30);
        other.note = QStringLiteral("The footer no longer jumps when the page loads.");
        m_sent->append(other);
        (void)empty;
        MyEditsView& full = shown();
        look(*m_window, "my-edits-" + palette + "-full", {"card", "cardText", "open", "notRight", "accept"});

        // The box open on the sent card, with text.
        card(full, sent.id)->findChild<QPushButton*>("notRight")->click();
        // The click opened the box on that card, so the comment field exists only now and the card
        // is looked up afresh.
        card(full, sent.id)->findChild<QPlainTextEdit*>("comment")->setPlainText("Still grey on the menu");
        look(*m_window, "my-edits-" + palette + "-box", {"comment", "cancel", "sendBack"});

        // The invite went: the verdict's failure in red, the box kept.
        m_recipients->remove(m_invite);
        card(full, sent.id)->findChild<QPushButton*>("sendBack")->click();
        // The verdict ends asynchronously, so the test waits for the error rather than reading it
        // at once.
        ASSERT_TRUE(waitUntil([&] { return full.error().has_value(); }));
        EXPECT_EQ(full.error(), "The invite for these edits is gone: ask for a new link.");
        EXPECT_EQ(full.comment(), "Still grey on the menu");
        look(*m_window, "my-edits-" + palette + "-error", {"verdictError", "comment"});
        // The window is dropped at the end of the pass, so no view refers to the store and actions
        // the next startOver replaces.
        m_window.reset();
    }
}

TEST_F(MyEditsDesktopTest, TheSheetAndARealVerdict)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString palette = dark ? "dark" : "light";
        startOver(dark);
        const SentStore::Sent sent = sendDraft();
        // The send must have archived its shots: the sheet shows them from archiveFolder()/folder,
        // and the last step deletes that folder.
        ASSERT_TRUE(sent.folder);
        m_sent->set(sent.id, EditState::done);
        MyEditsView& view = shown();

        view.open(sent.id);
        SentDetailView* detail = view.detail();
        ASSERT_TRUE(detail);
        // The sheet is the detail's top-level window, pictured on its own.
        QWidget& sheet = *detail->window();
        ASSERT_TRUE(waitUntil([&] { return sheet.windowHandle() && sheet.windowHandle()->isExposed(); }));
        EXPECT_EQ(detail->shownFolder(), SentDetailView::archiveFolder() + u'/' + *sent.folder);
        // A done item opens with its footer answering, offering the verdict buttons.
        EXPECT_EQ(detail->footerState(), "answering");
        // The list is taller than the sheet: it scrolls.
        ASSERT_TRUE(detail->findChild<QWidget*>("shotList"));
        look(sheet, "sent-detail-" + palette + "-answering", {"statePill", "detailScroll", "close", "notRight", "accept"});

        // The same steps the buttons take: open the send-back box, then type the comment.
        detail->notRight();
        detail->setComment("Still grey on the menu");
        look(sheet, "sent-detail-" + palette + "-returning", {"comment", "cancel", "sendBack"});

        // The post fails once: the error above the buttons, the text kept.
        m_server.on("POST", "/inboxes/" + m_invite.inbox + "/packages", Behaviour::error(503, "busy"),
                    MailboxServer::Times::once);
        detail->verdict(false);
        // The verdict posts to the server, so the wait allows up to 20 seconds.
        ASSERT_TRUE(waitUntil([&] { return !detail->busy(); }, 20'000));
        ASSERT_TRUE(detail->error());
        EXPECT_EQ(detail->comment(), "Still grey on the menu");
        look(sheet, "sent-detail-" + palette + "-error", {"verdictError", "comment", "sendBack"});

        // Sent again: it goes out, the maker's inbox holds a verdict package.
        const qsizetype before = posted().size();
        detail->verdict(false);
        ASSERT_TRUE(waitUntil([&] { return !detail->busy(); }, 20'000));
        EXPECT_EQ(detail->error(), std::nullopt);
        EXPECT_EQ(m_sent->items().last().state, EditState::returned);
        const QList<FeedbackPackage::Opened> packages = posted();
        ASSERT_EQ(packages.size(), before + 1);
        EXPECT_EQ(packages.last().manifest.kind, "verdict");
        // Once the verdict has gone out the footer offers no answer.
        EXPECT_EQ(detail->footerState(), "");
        detail->close();
        EXPECT_EQ(view.opened(), std::nullopt);

        // The kept copy removed: the 30-day line.
        QDir(SentDetailView::archiveFolder() + u'/' + *sent.folder).removeRecursively();
        view.open(sent.id);
        QWidget& gone = *view.detail()->window();
        ASSERT_TRUE(waitUntil([&] { return gone.windowHandle() && gone.windowHandle()->isExposed(); }));
        look(gone, "sent-detail-" + palette + "-gone", {"shotsGone", "close"});
        // The sheet is closed before the window goes, and the window before the next pass.
        view.closeDetail();
        m_window.reset();
    }
}

TEST_F(MyEditsDesktopTest, TheBoardAndTheSheetInRussian)
{
    // Translations go in before the view is built so its texts come out in Russian; the last line
    // puts English back for later tests.
    installTranslations(*QCoreApplication::instance(), AppLanguage::russian);
    // No startOver here: the test uses the fixture's store and the application palette as SetUp
    // left them.
    const SentStore::Sent sent = sendDraft();
    m_sent->set(sent.id, EditState::done);
    SentStore::Sent returned = item("returned", EditState::returned, m_invite.label, m_invite, 4000);
    returned.note = QStringLiteral("Цена теперь рядом с кнопкой.");
    m_sent->append(returned);
    MyEditsView& view = shown();
    // A fixed control, checked to show the translation reached the board.
    EXPECT_EQ(view.findChild<QPushButton*>("checkNow")->text(), "Проверить сейчас");
    card(view, sent.id)->findChild<QPushButton*>("notRight")->click();
    look(*m_window, "my-edits-ru-box", {"comment", "cancel", "sendBack"});
    view.open(sent.id);
    QWidget& sheet = *view.detail()->window();
    ASSERT_TRUE(waitUntil([&] { return sheet.windowHandle() && sheet.windowHandle()->isExposed(); }));
    look(sheet, "sent-detail-ru-answering", {"statePill", "close", "notRight", "accept"});
    view.closeDetail();
    m_window.reset();
    installTranslations(*QCoreApplication::instance(), AppLanguage::english);
}

} // namespace
} // namespace tolvan::test
