// The "My edits" board over a real sent store: which card stands in which
// column and in which order, the project picker, what a card shows, the
// one send-back box of the window and the verdicts, "Check now", and the
// detail sheet. The verdicts are answered by the test.
#include "CountForms.h"
#include "MyEditsFixture.h"

#include "review/ReviewLook.h"
#include "review/SentDetailView.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>

namespace tolvan::test {
namespace {

// A bare MyEditsView over the fixture's store: verdicts are answered by the test through answer(),
// and helpers find columns, cards and buttons by object name.
class MyEditsViewTest : public MyEditsFixture {
protected:
    std::unique_ptr<MyEditsView> make()
    {
        // The session loader records each folder it is asked for and returns no session.
        auto view = std::make_unique<MyEditsView>(*m_sent, verdicts(), [this](const QString& folder) {
            m_loaded.append(folder);
            return std::optional<Session>();
        });
        view->resize(1180, 720);
        // Shown so that isVisible() checks mean something; a child of a hidden widget is never
        // visible.
        view->show();
        return view;
    }
    static QWidget* column(MyEditsView& view, EditState key)
    {
        // Columns carry the object name "column-" plus the state's string; nullptr for a state
        // with no column.
        return view.findChild<QWidget*>(QStringLiteral("column-") + toString(key));
    }
    // The ids of a column's cards, top to bottom.
    static QStringList ids(MyEditsView& view, EditState key)
    {
        QStringList found;
        // Relies on the cards being the column's children in their display order.
        for (QWidget* card : column(view, key)->findChildren<QWidget*>(QStringLiteral("card")))
            found.append(card->property("itemId").toString());
        return found;
    }
    static QString count(MyEditsView& view, EditState key)
    {
        // The count is the label's text, such as "4", so callers compare strings.
        return column(view, key)->findChild<QLabel*>(QStringLiteral("columnCount"))->text();
    }
    static QWidget* card(MyEditsView& view, const QString& id)
    {
        for (QWidget* card : view.findChildren<QWidget*>(QStringLiteral("card"))) {
            if (card->property("itemId").toString() == id)
                return card;
        }
        return nullptr;
    }
    static QPushButton* button(MyEditsView& view, const QString& id, const char* name)
    {
        QWidget* one = card(view, id);
        // nullptr when the card or the button is missing, so EXPECT_FALSE(button(...)) tests for
        // absence.
        return one ? one->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }
    static QStringList choices(MyEditsView& view)
    {
        auto* picker = view.findChild<QComboBox*>(QStringLiteral("project"));
        QStringList texts;
        // The picker's texts in its own order, "All" first.
        for (int i = 0; i < picker->count(); ++i)
            texts.append(picker->itemText(i));
        return texts;
    }

    QStringList m_loaded;
};

TEST_F(MyEditsViewTest, AnEmptyStoreShowsFiveEmptyColumnsAndOnlyAll)
{
    auto view = make();
    const struct {
        EditState key;
        QString title;
        QString empty;
    } columns[] = {
        {EditState::sent, "Sent", "What you send waits here until it is accepted"},
        {EditState::accepted, "Accepted", "Accepted, waiting for the agent"},
        {EditState::working, "In work", "The agent is on it"},
        {EditState::done, "Done — check it", "Nothing to check yet"},
        {EditState::confirmed, "Closed", "Edits you accepted"},
    };
    // Each of the five columns must exist, with its title, its empty-state sentence and a count of
    // "0".
    for (const auto& c : columns) {
        QWidget* one = column(*view, c.key);
        ASSERT_TRUE(one) << toString(c.key).toStdString();
        EXPECT_EQ(one->findChild<QLabel*>("columnTitle")->text(), c.title);
        EXPECT_EQ(one->findChild<QLabel*>("columnEmpty")->text(), c.empty);
        EXPECT_EQ(count(*view, c.key), "0");
    }
    EXPECT_EQ(choices(*view), QStringList{"All"});
    EXPECT_EQ(view->findChild<QPushButton*>("checkNow")->text(), "Check now");
    // The error label stays hidden until a verdict fails.
    EXPECT_FALSE(view->findChild<QLabel*>("verdictError")->isVisible());
}

TEST_F(MyEditsViewTest, EachStateHasItsColumnNewestFirstAndTheFilterNarrowsEveryColumn)
{
    // Store order: the two "same" items share their moment and keep it.
    m_sent->append(sentItem("old", EditState::sent, "Shop", 300));
    m_sent->append(sentItem("same1", EditState::received, "shop", 100));
    m_sent->append(sentItem("new", EditState::sent, "Shop", 0));
    m_sent->append(sentItem("same2", EditState::sent, "Shop", 100));
    m_sent->append(sentItem("acc", EditState::accepted, "Blog"));
    m_sent->append(sentItem("ret", EditState::returned, "Shop"));
    m_sent->append(sentItem("work", EditState::working, "Shop"));
    m_sent->append(sentItem("done", EditState::done, "Shop"));
    m_sent->append(sentItem("closed", EditState::confirmed, "Blog"));
    m_sent->append(sentItem("no", EditState::declined, "Zoo"));
    auto view = make();

    // Newest first by sent moment: "new" (age 0), then "same1" and "same2" (both 100, in store
    // order), then "old" (300); a received item shares the sent column.
    EXPECT_EQ(ids(*view, EditState::sent), (QStringList{"new", "same1", "same2", "old"}));
    EXPECT_EQ(count(*view, EditState::sent), "4");
    // A returned item stands in the accepted column; both are age 0, so store order puts "acc"
    // first.
    EXPECT_EQ(ids(*view, EditState::accepted), (QStringList{"acc", "ret"}));
    EXPECT_EQ(ids(*view, EditState::working), QStringList{"work"});
    EXPECT_EQ(ids(*view, EditState::done), QStringList{"done"});
    EXPECT_EQ(ids(*view, EditState::confirmed), QStringList{"closed"});
    EXPECT_FALSE(card(*view, "no")) << "a declined edit is on no column";

    // Every label once, code-point order: upper case first; the declined one too.
    EXPECT_EQ(choices(*view), (QStringList{"All", "Blog", "Shop", "Zoo", "shop"}));

    // The filter matches the label exactly: "shop" keeps only "same1", not the "Shop" items.
    view->setProject("shop");
    EXPECT_EQ(ids(*view, EditState::sent), QStringList{"same1"});
    EXPECT_EQ(count(*view, EditState::accepted), "0");
    view->setProject("Blog");
    EXPECT_EQ(ids(*view, EditState::accepted), QStringList{"acc"});
    EXPECT_EQ(ids(*view, EditState::confirmed), QStringList{"closed"});
    EXPECT_EQ(count(*view, EditState::sent), "0");
    // The picker keeps its choices whatever the filter.
    EXPECT_EQ(choices(*view).size(), 5);
    // An empty project shows all again.
    view->setProject(QString());
    EXPECT_EQ(count(*view, EditState::sent), "4");

    // A reply moves a card at once.
    m_sent->set("work", EditState::done);
    EXPECT_EQ(ids(*view, EditState::done), (QStringList{"work", "done"})) << "equal moments keep the store's order";
    EXPECT_TRUE(ids(*view, EditState::working).isEmpty());
}

TEST_F(MyEditsViewTest, ACardShowsWhatWasSentAndOnlyADoneOneTakesAVerdict)
{
    SentStore::Sent returned = sentItem("ret", EditState::returned);
    returned.note = QStringLiteral("The header is blue now");
    returned.images = 3;
    m_sent->append(returned);
    SentStore::Sent done = sentItem("done", EditState::done);
    // Ten thousand characters each, to test clamping.
    done.title = QString(10'000, u'w');
    done.note = QString(10'000, u'n');
    m_sent->append(done);
    auto view = make();

    QWidget* back = card(*view, "ret");
    ASSERT_TRUE(back);
    const ClampedText* texts = back->findChild<ClampedText*>("cardText");
    EXPECT_EQ(texts->text("title"), "Edit ret");
    EXPECT_EQ(texts->text("maker"), "Ann · Shop");
    // The count of screenshots, then " · " and the sent moment.
    EXPECT_TRUE(texts->text("sent").startsWith("3 screenshots · "));
    EXPECT_EQ(texts->text("sentBack"), "Sent back");
    EXPECT_EQ(texts->text("note"), "The header is blue now");
    EXPECT_TRUE(back->findChild<QAbstractButton*>("open"));
    // A returned card takes no verdict.
    EXPECT_FALSE(back->findChild<QWidget*>("verdict"));

    QWidget* check = card(*view, "done");
    const ClampedText* long_ = check->findChild<ClampedText*>("cardText");
    EXPECT_FALSE(long_->has("sentBack"));
    EXPECT_TRUE(button(*view, "done", "notRight"));
    EXPECT_TRUE(button(*view, "done", "accept"));
    // Long texts are cut to their lines.
    EXPECT_EQ(long_->shownLines("title").size(), 3);
    EXPECT_TRUE(long_->shownLines("title").last().endsWith(QChar(0x2026)));
    EXPECT_EQ(long_->shownLines("note").size(), 5);
    EXPECT_TRUE(long_->shownLines("note").last().endsWith(QChar(0x2026)));
}

TEST(SpokenTest, TextsReadAsSentencesOnOneLine)
{
    struct Case {
        QStringList texts;
        QString read;
    };
    // U+2028, the Unicode line separator, counted among the breaks below.
    const QString separator(QChar::LineSeparator);
    for (const Case& c : std::initializer_list<Case>{
             {{"The header is grey", "Ann · Shop", "1 screenshot · 2 Mar 2026, 10:00"},
              "The header is grey. Ann · Shop. 1 screenshot · 2 Mar 2026, 10:00"},
             // Breaks of every kind become spaces; blank texts are left out.
             {{"Blue now\nand\r\nthe menu" + separator + "too", "  ", "", "Sent back"},
              "Blue now and the menu too. Sent back"},
             // A text that ends a sentence gets no second full stop.
             {{"Fixed it.", "Why?", "Wait…", "Note:", "end"}, "Fixed it. Why? Wait… Note: end"},
             {{}, ""},
         })
        EXPECT_EQ(ReviewLook::spoken(c.texts), c.read) << c.texts.join(" | ").toStdString();
    // A huge text is read only so far.
    EXPECT_EQ(ReviewLook::spoken({QString(10'000, u'w')}).size(), 500);
}

TEST_F(MyEditsViewTest, ACardCountsItsScreenshotsInTheLanguagesForms)
{
    QList<SentStore::Sent> items;
    // Counts 0, 1, 2, 5 and 21, each in its own item whose id is the count.
    for (int count : {0, 1, 2, 5, 21}) {
        SentStore::Sent item = sentItem(QString::number(count), EditState::sent);
        item.images = count;
        items.append(item);
    }
    // All five items are written in one go rather than appended one by one.
    load(items);
    for (const CountForm& form : countForms()) {
        const auto language = speaking(form.language);
        // A new view per form, after speaking() for that form's language, so the card text is
        // built in it.
        auto view = make();
        // The id is the count, so a form whose count is not one of the five finds no card and
        // fails here.
        QWidget* shown = card(*view, QString::number(form.count));
        ASSERT_TRUE(shown);
        const QString sent = shown->findChild<ClampedText*>("cardText")->text("sent");
        EXPECT_TRUE(sent.startsWith(form.screenshots + " · ")) << sent.toStdString();
    }
}

TEST_F(MyEditsViewTest, TheOneSendBackBoxMovesBetweenCardsAndSendsItsTextAsTyped)
{
    m_sent->append(sentItem("a", EditState::done, "Shop", 10));
    m_sent->append(sentItem("b", EditState::done, "Shop", 0));
    auto view = make();

    // The one box of the window opens on "a".
    button(*view, "a", "notRight")->click();
    EXPECT_EQ(view->returning(), "a");
    auto* field = card(*view, "a")->findChild<QPlainTextEdit*>("comment");
    ASSERT_TRUE(field);
    QPushButton* sendBack = button(*view, "a", "sendBack");
    // Empty, spaces only and whitespace with breaks all leave "Send back" disabled.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t ")}) {
        field->setPlainText(blank);
        EXPECT_FALSE(sendBack->isEnabled()) << blank.toStdString();
    }
    field->setPlainText("typed for a");
    EXPECT_TRUE(sendBack->isEnabled());
    // Only one box in the window: b's "Not right…" moves it there, emptied.
    button(*view, "b", "notRight")->click();
    EXPECT_EQ(view->returning(), "b");
    EXPECT_EQ(view->comment(), "");
    EXPECT_FALSE(card(*view, "a")->findChild<QPlainTextEdit*>("comment"));
    EXPECT_TRUE(button(*view, "a", "accept"));
    card(*view, "b")->findChild<QPlainTextEdit*>("comment")->setPlainText("  still grey on the menu \n");

    // A failure: the sentence in red, the box keeps its text.
    button(*view, "b", "sendBack")->click();
    // verdicts() holds the promise, so the view stays busy until answer() is called.
    EXPECT_TRUE(view->busy());
    ASSERT_EQ(m_calls.size(), 1);
    // The comment goes out exactly as typed, spaces and break included, not trimmed.
    EXPECT_EQ(m_calls[0].comment, "  still grey on the menu \n");
    EXPECT_FALSE(m_calls[0].accept);
    // A sentence as the answer is a failure: the view shows it and keeps the box.
    answer(QStringLiteral("The mailbox is busy."));
    EXPECT_FALSE(view->busy());
    EXPECT_EQ(view->error(), "The mailbox is busy.");
    EXPECT_TRUE(view->findChild<QLabel*>("verdictError")->isVisible());
    EXPECT_EQ(card(*view, "b")->findChild<QPlainTextEdit*>("comment")->toPlainText(), "  still grey on the menu \n");

    // Again: the sentence goes when it starts; success closes the box.
    button(*view, "b", "sendBack")->click();
    EXPECT_EQ(view->error(), std::nullopt);
    // No sentence means success: the fixture sets "b" to returned, so it moves to the accepted
    // column marked "Sent back".
    answer(std::nullopt);
    EXPECT_EQ(view->returning(), std::nullopt);
    EXPECT_EQ(view->comment(), "");
    EXPECT_EQ(ids(*view, EditState::accepted), QStringList{"b"});
    EXPECT_TRUE(card(*view, "b")->findChild<ClampedText*>("cardText")->has("sentBack"));
    // "Cancel" closes the box and drops its text.
    button(*view, "a", "notRight")->click();
    card(*view, "a")->findChild<QPlainTextEdit*>("comment")->setPlainText("x");
    button(*view, "a", "cancel")->click();
    EXPECT_EQ(view->returning(), std::nullopt);
    EXPECT_EQ(view->comment(), "");
}

TEST_F(MyEditsViewTest, AcceptSendsNoCommentAndLeavesAnotherCardsBoxAlone)
{
    m_sent->append(sentItem("a", EditState::done, "Shop", 10));
    m_sent->append(sentItem("b", EditState::done, "Shop", 0));
    m_sent->append(sentItem("c", EditState::done, "Shop", 5));
    auto view = make();
    button(*view, "a", "notRight")->click();
    card(*view, "a")->findChild<QPlainTextEdit*>("comment")->setPlainText("typed for a");

    // Accept carries an empty comment, whatever "a"'s box holds.
    button(*view, "b", "accept")->click();
    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls[0].id, "b");
    EXPECT_TRUE(m_calls[0].accept);
    EXPECT_EQ(m_calls[0].comment, "");
    // While it runs no verdict can start anywhere; the other controls stay.
    EXPECT_FALSE(button(*view, "c", "accept")->isEnabled());
    EXPECT_FALSE(button(*view, "a", "sendBack")->isEnabled());
    EXPECT_TRUE(button(*view, "c", "notRight")->isEnabled());
    EXPECT_TRUE(button(*view, "a", "cancel")->isEnabled());
    answer(std::nullopt);

    EXPECT_EQ(ids(*view, EditState::confirmed), QStringList{"b"});
    // Success on "b" leaves "a"'s box open with its text and enables it again.
    EXPECT_EQ(view->returning(), "a");
    EXPECT_EQ(view->comment(), "typed for a");
    EXPECT_EQ(card(*view, "a")->findChild<QPlainTextEdit*>("comment")->toPlainText(), "typed for a");
    EXPECT_TRUE(button(*view, "a", "sendBack")->isEnabled());
    EXPECT_TRUE(button(*view, "c", "accept")->isEnabled());
}

TEST_F(MyEditsViewTest, CheckNowWaitsForItsFetch)
{
    auto view = make();
    auto* check = view->findChild<QPushButton*>("checkNow");
    // The click starts a fetch; refreshing() stays true until it ends.
    check->click();
    // Without a mailbox the fetch has nothing to ask and ends at once.
    ASSERT_TRUE(waitUntil([&] { return !view->refreshing(); }));
    EXPECT_EQ(check->text(), "Check now");
    EXPECT_TRUE(check->isEnabled());
}

TEST_F(MyEditsViewTest, OpenAndADoubleClickShowTheSameDetailAndClosingClearsIt)
{
    m_sent->append(sentItem("a", EditState::working));
    auto view = make();
    card(*view, "a")->findChild<QAbstractButton*>("open")->click();
    EXPECT_EQ(view->opened(), "a");
    ASSERT_TRUE(view->detail());
    // The sheet always has the same fixed size.
    EXPECT_EQ(view->detail()->size(), SentDetailView::fixedSize);
    view->detail()->findChild<QPushButton*>("close")->click();
    EXPECT_EQ(view->opened(), std::nullopt);
    // The closed sheet is gone from detail() only after pending events have run.
    settle();
    EXPECT_FALSE(view->detail());

    QWidget* target = card(*view, "a");
    // A double click at (30, 5), inside the card, sent straight to the card widget.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(30, 5), target->mapToGlobal(QPointF(30, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &twice);
    EXPECT_EQ(view->opened(), "a");
    ASSERT_TRUE(view->detail());
    // Dismissing the sheet itself (Escape on the dialog) clears it too.
    qobject_cast<QDialog*>(view->detail()->window())->reject();
    settle();
    EXPECT_EQ(view->opened(), std::nullopt);
}

TEST_F(MyEditsViewTest, ThreeHundredItemsWithHugeTextsBuild)
{
    QList<SentStore::Sent> items;
    for (int i = 0; i < 300; ++i) {
        // i % 8 cycles the eight states, i % 7 gives labels P0 to P6, and the age i makes a higher
        // index older.
        SentStore::Sent item = sentItem(QStringLiteral("i%1").arg(i), allEditStates[i % 8],
                                        QStringLiteral("P%1").arg(i % 7), i);
        item.title = QString(10'000, QChar(u'a' + i % 26));
        item.note = QString(10'000, u'x');
        items.append(item);
    }
    load(items);
    auto view = make();
    qsizetype counted = 0;
    for (const MyEditsView::Column& one : MyEditsView::columns()) {
        counted += count(*view, one.key).toLongLong();
        // A long column makes its first cards now and the rest as it scrolls.
        EXPECT_LT(ids(*view, one.key).size(), 40);
    }
    // 300 = 8 × 37 + 4, so each of the first four state slots gets 38 items and the other four get
    // 37; the declined state falls on a slot holding 38.
    EXPECT_EQ(counted, 300 - 38) << "all but the declined ones";
    // Seven labels plus "All".
    EXPECT_EQ(choices(*view).size(), 8);

    // Scrolled to its end, a column makes every card it holds.
    auto* scroll = column(*view, EditState::sent)->findChild<QScrollArea*>();
    // Scrolls to the end again, up to 40 times, until the column holds all 76 cards: two states of
    // 38 items each.
    for (int i = 0; i < 40 && ids(*view, EditState::sent).size() < 76; ++i) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }
    EXPECT_EQ(ids(*view, EditState::sent).size(), 76);
    const QStringList sent = ids(*view, EditState::sent);
    EXPECT_EQ(sent.first(), "i0");
    // "i297" (297 % 8 = 1) is the largest index in this column's slots, so it is the oldest card.
    EXPECT_EQ(sent.last(), "i297") << "oldest last";
}

} // namespace
} // namespace tolvan::test
