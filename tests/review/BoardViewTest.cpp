// The board tab over a real board file and inbox: which cards show where
// and in which order, the filters, the clicks and the card menu, the
// detail sheet, "Check now" and the refresh loop.
#include "CountForms.h"
#include "EditsFixture.h"
#include "PlainTexts.h"

#include "review/BoardView.h"
#include "review/CardDetailView.h"
#include "review/InboxView.h"
#include "review/ReviewLook.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPromise>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <functional>

namespace tolvan::test {
namespace {

using Card = BoardStore::Card;

// Reduces cards to their ids in the same order, so the expectations below check order as well as
// membership; no cards give an empty list.
QStringList ids(const QList<Card>& cards)
{
    QStringList list;
    for (const Card& card : cards)
        list.append(card.id);
    return list;
}

// Checks the static rules without building any widget: filtering by project and person, the order
// within a column, the sorted filter values, the move targets per state, which cards may be
// removed, and the inbox tab's title.
TEST(BoardViewRules, FiltersColumnsAndMenusFollowTheRules)
{
    // Five cards chosen so that each rule below has a case: "b" has a trailing slash on its
    // project path, "c" and "e" have no project, the people differ in case and accents, and "a"
    // and "c" share the same last argument, 5, which orders the column.
    const QList<Card> cards{
        EditsFixture::card("a", EditState::accepted, "Rita", "/p/shop", 5),
        EditsFixture::card("b", EditState::returned, "Max", "/q/shop/", 9),
        EditsFixture::card("c", EditState::accepted, "Rita", std::nullopt, 5),
        EditsFixture::card("d", EditState::declined, "Émile", "/p/blog", 1),
        EditsFixture::card("e", EditState::sent, "alma", std::nullopt, 1),
    };
    // One filter case: an empty project or person turns that filter off, and shown lists the
    // expected ids in store order.
    struct Filter {
        QString project, person;
        QStringList shown;
    };
    // Empty strings match every card; "shop" matches both "/p/shop" and "/q/shop/", so the name is
    // read from the last path segment with a trailing slash ignored; the two filters combine, so
    // "blog" with "Rita" gives nothing; an unknown project gives an empty list, not every card.
    for (const Filter& f : QList<Filter>{{"", "", {"a", "b", "c", "d", "e"}},
                                         {"shop", "", {"a", "b"}},
                                         {"", "Rita", {"a", "c"}},
                                         {"blog", "Rita", {}},
                                         {"gone", "", {}}})
        EXPECT_EQ(ids(BoardView::shown(cards, f.project, f.person)), f.shown) << f.project.toStdString();
    // Newest change first; equal times keep the store's order.
    EXPECT_EQ(ids(BoardView::column(cards, BoardView::columns()[1].states)), (QStringList{"b", "a", "c"}));
    // By code point: upper-case before lower-case, accents last.
    EXPECT_EQ(BoardView::people(cards), (QStringList{"Max", "Rita", "alma", "Émile"}));
    // Both shop paths give one "shop" entry, and cards without a project add none.
    EXPECT_EQ(BoardView::projects(cards), (QStringList{"blog", "shop"}));

    // From accepted, the targets leave out accepted itself and keep a fixed order; returned and
    // received each offer five targets.
    EXPECT_EQ(CardDetailView::moveTargets(EditState::accepted),
              (QList<EditState>{EditState::working, EditState::done, EditState::declined, EditState::confirmed}));
    EXPECT_EQ(CardDetailView::moveTargets(EditState::returned).size(), 5);
    EXPECT_EQ(CardDetailView::moveTargets(EditState::received).size(), 5);

    // An inbox item with the manifest id "r1", so a received card with that id still has an entry
    // waiting in the inbox.
    FeedbackInbox::Item waiting;
    waiting.manifest.id = "r1";
    // One removal case: the card's state, its id and whether removal is expected.
    struct Removable {
        EditState state;
        QString id;
        bool removable;
    };
    // Declined and confirmed cards are removable whatever the inbox holds; a received card is
    // removable only when no inbox item shares its id, so "r2" is and "r1" is not; working, done
    // and returned cards are not removable in these cases.
    for (const Removable& r : QList<Removable>{{EditState::declined, "x", true},
                                               {EditState::confirmed, "x", true},
                                               {EditState::received, "r1", false},
                                               {EditState::received, "r2", true},
                                               {EditState::working, "x", false},
                                               {EditState::done, "x", false},
                                               {EditState::returned, "x", false}})
        EXPECT_EQ(BoardView::removable(EditsFixture::card(r.id, r.state), {waiting}), r.removable)
            << toString(r.state).toStdString() << " " << r.id.toStdString();
    // At zero the title has no count; otherwise the count follows ": ".
    EXPECT_EQ(BoardView::inboxTitle(0), "Inbox");
    EXPECT_EQ(BoardView::inboxTitle(3), "Inbox: 3");
}

// Builds a BoardView over the fixture's board and inbox, counts invites, records revealed folders,
// and leaves it to each test to decide when a fetch finishes, through m_fetch.
class BoardViewTest : public EditsFixture {
protected:
    // Each call replaces the view held in m_view. The fetch service hands out m_fetch's future, so
    // a check stays pending until the test finishes that promise. The 10 ms interval keeps the
    // refresh-loop test short.
    BoardView& shown(BoardView::Tab first = BoardView::Tab::board)
    {
        InboxView::Callbacks none;
        BoardView::Services services{.board = *m_board,
                                     .inbox = *m_inbox,
                                     .inboxView = new InboxView(*m_inbox, *m_preferences, none),
                                     .onInvite = [this] { ++m_invited; },
                                     .fetch = [this] { return m_fetch.future(); },
                                     .reveal = [this](const QString& folder) { m_revealed.append(folder); },
                                     .move = {},
                                     .interval = std::chrono::milliseconds(10)};
        m_view = std::make_unique<BoardView>(std::move(services), first);
        // The view is sized to BoardView::ideal before it is shown, so cards are laid out at a
        // known size.
        m_view->resize(BoardView::ideal);
        m_view->show();
        return *m_view;
    }
    // Pending events are processed first, so rebuilt cards are in place. Widgets for the id that
    // are hidden within the view are skipped, and nullptr means the card is not shown.
    QWidget* cardWidget(const QString& id) const
    {
        QApplication::processEvents();
        for (QWidget* card : m_view->findChildren<QWidget*>("boardCard"))
            if (card->property("cardId").toString() == id && card->isVisibleTo(m_view.get()))
                return card;
        return nullptr;
    }
    // Lists what a column shows: the visible card ids from top to bottom, then the text of any
    // visible empty-line label, so an empty column yields just its placeholder text.
    QStringList column(EditState key) const
    {
        QApplication::processEvents();
        QStringList list;
        // The key must be a state that has a column widget, "column-" plus its string form; any
        // other state would leave column null.
        QWidget* column = m_view->findChild<QWidget*>("column-" + toString(key));
        // In the order shown, top to bottom.
        QList<QWidget*> cards = column->findChildren<QWidget*>("boardCard");
        // The order from findChildren need not match the layout, so the cards are sorted by their
        // vertical offset within the column.
        std::ranges::sort(cards, {}, [column](QWidget* card) { return card->mapTo(column, QPoint(0, 0)).y(); });
        for (QWidget* card : cards)
            if (card->isVisibleTo(m_view.get()))
                list.append(card->property("cardId").toString());
        // Placeholder labels are appended after the cards, so a column showing both cards and its
        // empty line would list both.
        for (QLabel* empty : column->findChildren<QLabel*>("emptyLine"))
            if (empty->isVisibleTo(m_view.get()))
                list.append(empty->text());
        return list;
    }
    // A clamped label's whole text, before its lines were cut to the card.
    static QString full(QWidget* in, const char* name)
    {
        auto* label = in->findChild<ReviewLook::ClampedLabel*>(name);
        return label ? label->full() : QStringLiteral("<none>");
    }
    // A submenu becomes "title > entry, entry" by recursion, so the whole menu tree compares as
    // one flat list.
    static QStringList entries(QMenu* menu)
    {
        QStringList list;
        for (QAction* action : menu->actions())
            list.append(action->menu() ? action->text() + " > " + entries(action->menu()).join(", ") : action->text());
        return list;
    }
    // Sends a synthetic left-button event at (5, 5) straight to the widget. A release carries no
    // held buttons, while presses and double clicks carry the left button.
    static void mouse(QWidget* widget, QEvent::Type type)
    {
        const QPointF at(5, 5);
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // Holds the view from shown(); the next call destroys the previous one.
    std::unique_ptr<BoardView> m_view;
    // Each fetch returns this promise's future. Tests start, fill and finish it, and swap in a
    // fresh one before the next check.
    QPromise<qint64> m_fetch;
    // Counts the calls made through onInvite.
    int m_invited = 0;
};

// With no cards, each of the five columns shows only its empty line and a count of 0, the declined
// group stays hidden, and the inbox tab shows no count.
TEST_F(BoardViewTest, AnEmptyBoardShowsFiveEmptyColumnsAndOpensOnTheBoard)
{
    BoardView& view = shown();
    EXPECT_EQ(column(EditState::received), QStringList{"New edits arrive here"});
    EXPECT_EQ(column(EditState::accepted), QStringList{"Accepted, waiting for /fixes"});
    EXPECT_EQ(column(EditState::working), QStringList{"The agent is on it"});
    EXPECT_EQ(column(EditState::done), QStringList{"Waiting for the sender to check"});
    EXPECT_EQ(column(EditState::confirmed), QStringList{"The sender accepted these"});
    for (QLabel* count : view.findChildren<QLabel*>("columnCount"))
        EXPECT_EQ(count->text(), "0");
    EXPECT_FALSE(view.findChild<QToolButton*>("declinedGroup")->isVisibleTo(&view));
    EXPECT_EQ(view.findChild<QTabBar*>("tabs")->tabText(1), "Inbox");
    // The invite button goes straight to the onInvite service.
    view.findChild<QPushButton*>("invite")->click();
    EXPECT_EQ(m_invited, 1);
}

// Seeds one card from a real inbox item plus five made cards, then checks where they go, the
// blocks each card draws, the menu per state, what the menu's actions do, and how clicks differ
// for received cards.
TEST_F(BoardViewTest, CardsGoToTheirColumnsAndClicksAndMenusDoWhatTheirStateAllows)
{
    // The board already holds a card for the new inbox item, so that card is read back and
    // reseeded along with the others.
    const FeedbackInbox::Item waiting = item({Shot{}});
    QList<Card> cards{*m_board->card(waiting.manifest.id)};
    Card back = card("back", EditState::returned, "Max", path("p/shop"), 3);
    back.returned = "the footer still jumps";
    back.folder = path("p/shop/.feedback/one");
    Card done = card("done", EditState::done, "Rita", std::nullopt, 4);
    done.note = "made the footer fixed";
    Card working = card("working", EditState::working, "Rita", std::nullopt, 5);
    working.note = "hidden while working";
    // Without a reply key the working card shows cardOlder, which the done card, keeping its key,
    // does not.
    working.replyKey.reset();
    cards << back << done << working << card("gone", EditState::received, "Ann", std::nullopt, 1)
          << card("no", EditState::declined, "Ann", std::nullopt, 2);
    seedBoard(cards);
    BoardView& view = shown();

    // Newest change first: "gone" changed a minute after the start.
    EXPECT_EQ(column(EditState::received), (QStringList{"gone", waiting.manifest.id}));
    EXPECT_EQ(column(EditState::accepted), QStringList{"back"});
    // A returned card prefixes its returned text with "Sent back: "; full() reads the text as it
    // was before clamping.
    EXPECT_EQ(full(cardWidget("back"), "cardReturned"), "Sent back: the footer still jumps");
    EXPECT_EQ(full(cardWidget("done"), "cardNote"), "made the footer fixed");
    // The working card's note is not built at all, not just hidden.
    EXPECT_FALSE(cardWidget("working")->findChild<QLabel*>("cardNote"));
    EXPECT_TRUE(cardWidget("working")->findChild<QLabel*>("cardOlder"));
    EXPECT_FALSE(cardWidget("done")->findChild<QLabel*>("cardOlder"));
    // A received card gets no cardOpen button.
    EXPECT_FALSE(cardWidget(waiting.manifest.id)->findChild<QToolButton*>("cardOpen"));
    // Only the received card with a waiting inbox item counts on the tab.
    EXPECT_EQ(view.findChild<QTabBar*>("tabs")->tabText(1), "Inbox: 1");

    // The menus.
    auto menu = [&](const QString& id) {
        // The menu is built with no parent and held in a unique_ptr, so it is deleted once its
        // entries are read.
        std::unique_ptr<QMenu> made(view.cardMenu(*m_board->card(id), nullptr));
        return entries(made.get());
    };
    // A received card with a waiting inbox item can only be opened there; "gone", with no such
    // item, also offers removal. The move targets leave out the card's own state, and only the
    // card with a folder gets "Show the folder".
    EXPECT_EQ(menu(waiting.manifest.id), QStringList{"Open in the inbox"});
    EXPECT_EQ(menu("gone"), (QStringList{"Open in the inbox", "Remove from the board"}));
    EXPECT_EQ(menu("back"), (QStringList{"Move to > Accepted, In work, Done — please check, Declined, Closed",
                                         "Show the folder"}));
    EXPECT_EQ(menu("done"), QStringList{"Move to > Accepted, In work, Declined, Closed"});
    EXPECT_EQ(menu("no"), (QStringList{"Move to > Accepted, In work, Done — please check, Closed",
                                       "Remove from the board"}));

    // A move and a removal through the menu's own actions.
    std::unique_ptr<QMenu> backMenu(view.cardMenu(*m_board->card("back"), nullptr));
    // Entry 2 of back's submenu is "Done — please check", so back moves to done; action 1 then
    // reveals its folder.
    backMenu->actions()[0]->menu()->actions()[2]->trigger();
    EXPECT_EQ(m_board->card("back")->state, EditState::done);
    backMenu->actions()[1]->trigger();
    EXPECT_EQ(m_revealed, QStringList{path("p/shop/.feedback/one")});
    std::unique_ptr<QMenu> goneMenu(view.cardMenu(*m_board->card("gone"), nullptr));
    // Action 1 of gone's menu is "Remove from the board".
    goneMenu->actions()[1]->trigger();
    EXPECT_FALSE(m_board->card("gone"));
    // The moved card joins done's column below the card already there.
    EXPECT_EQ(column(EditState::done), (QStringList{"done", "back"}));
    // Nothing of the moved card stays behind where it was.
    EXPECT_EQ(column(EditState::accepted), QStringList{"Accepted, waiting for /fixes"});
    // Six seeded cards, less the removed one and the declined one, which has no widget while
    // declined cards are not shown, leave four widgets, so neither the move nor the removal left a
    // stale widget behind.
    EXPECT_EQ(view.findChildren<QWidget*>("boardCard").size(), 4);

    // Clicks: a new card shows the inbox, a double click opens the others.
    mouse(cardWidget("done"), QEvent::MouseButtonDblClick);
    EXPECT_EQ(view.opened(), "done");
    ASSERT_TRUE(view.sheet());
    EXPECT_TRUE(view.sheet()->findChild<CardDetailView*>());
    // Closing the sheet also clears opened().
    view.closeSheet();
    EXPECT_FALSE(view.opened());
    // On a received card a double click opens nothing; the release then switches to the inbox tab.
    mouse(cardWidget(waiting.manifest.id), QEvent::MouseButtonDblClick);
    EXPECT_FALSE(view.opened());
    mouse(cardWidget(waiting.manifest.id), QEvent::MouseButtonRelease);
    EXPECT_EQ(view.tab(), BoardView::Tab::inbox);
}

// For each language form, a new view is built while that translation is installed. The count line
// of the card whose id is the count must begin with the form followed by " · ".
TEST_F(BoardViewTest, ACardCountsItsScreenshotsInTheLanguagesForms)
{
    QList<BoardStore::Card> cards;
    // The ids are the counts themselves, 0, 1, 2, 5 and 21, which match every count in countForms,
    // so each form finds its card.
    for (int count : {0, 1, 2, 5, 21}) {
        BoardStore::Card made = card(QString::number(count), EditState::accepted);
        made.images = count;
        cards.append(made);
    }
    seedBoard(cards);
    for (const CountForm& form : countForms()) {
        // The guard puts English back at the end of each pass, and the view built after it picks
        // up the language now installed.
        const auto language = speaking(form.language);
        shown();
        QWidget* one = cardWidget(QString::number(form.count));
        ASSERT_TRUE(one);
        const QString count = one->findChild<QLabel*>("cardCount")->text();
        EXPECT_TRUE(count.startsWith(form.screenshots + " · ")) << count.toStdString();
    }
}

// Filter values come from all cards, and a chosen project keeps filtering after its last card
// goes: the combo box then has no current index and shows the value as its placeholder.
TEST_F(BoardViewTest, FiltersComeFromAllCardsAndAChosenValueKeepsFilteringWhenItsCardsGo)
{
    seedBoard({card("a", EditState::accepted, "Rita", path("p/shop")), card("b", EditState::declined, "Max"),
               card("c", EditState::accepted, "Max", path("p/blog"))});
    BoardView& view = shown();
    // The first item is "All", followed by the projects in sorted order.
    auto* projects = view.findChild<QComboBox*>("projectFilter");
    QStringList values;
    for (int i = 0; i < projects->count(); ++i)
        values.append(projects->itemText(i));
    EXPECT_EQ(values, (QStringList{"All", "blog", "shop"}));

    // Declined cards are shown so the filter's effect on the declined group can be seen.
    view.setDeclinedShown(true);
    view.setProjectFilter("shop");
    EXPECT_EQ(column(EditState::accepted), QStringList{"a"});
    // Cards without a project go, from the declined group too.
    EXPECT_FALSE(cardWidget("b"));
    EXPECT_FALSE(view.findChild<QToolButton*>("declinedGroup")->isVisibleTo(&view));

    // Removing the only "shop" card leaves the filter set to "shop" and the accepted column empty.
    m_board->remove("a");
    QApplication::processEvents();
    EXPECT_EQ(view.projectFilter(), "shop");
    EXPECT_EQ(column(EditState::accepted), QStringList{"Accepted, waiting for /fixes"});
    EXPECT_EQ(projects->currentIndex(), -1);
    EXPECT_EQ(projects->placeholderText(), "shop");
    // Clearing the filter brings back "c" and the declined "b", and the group's title counts one
    // declined card.
    view.setProjectFilter("");
    EXPECT_EQ(column(EditState::accepted), QStringList{"c"});
    EXPECT_TRUE(cardWidget("b"));
    EXPECT_EQ(view.findChild<QToolButton*>("declinedGroup")->text(), "Declined: 1");
}

// Each change makes the changed card's widget anew. After every step "a" stays visible in the
// accepted column, the count label agrees with the cards shown, and the drawn title follows the
// board.
TEST_F(BoardViewTest, ACardThatChangesInItsColumnStaysDrawnAndCounted)
{
    seedBoard({card("a", EditState::accepted, "Rita", std::nullopt, 2), card("b", EditState::working)});
    BoardView& view = shown();
    // Reads the count label inside the given column after pending events.
    auto counted = [&](EditState key) {
        QApplication::processEvents();
        return view.findChild<QWidget*>("column-" + toString(key))->findChild<QLabel*>("columnCount")->text();
    };
    ASSERT_EQ(column(EditState::accepted), QStringList{"a"});
    // Each change makes the card's widget anew; the column's list holds
    // the same number of widgets, and the new one must be placed too.
    const QList<std::function<void()>> changes{
        [&] { m_board->retitle("a", "Edit a, renamed"); },
        [&] { m_board->move("a", EditState::returned); },
        [&] { m_board->retitle("a", "Edit a, renamed again"); },
        [&] { m_board->move("a", EditState::accepted); },
        [&] { m_board->move("b", EditState::accepted); },
        [&] { m_board->retitle("b", "Edit b, renamed"); },
    };
    for (qsizetype i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        QApplication::processEvents();
        const QStringList shown = column(EditState::accepted);
        // A new widget left out of the column's layout would show as a mismatch between this list
        // and the count.
        EXPECT_EQ(QString::number(shown.size()), counted(EditState::accepted)) << shown.join(", ").toStdString();
        EXPECT_TRUE(shown.contains("a")) << shown.join(", ").toStdString();
        QWidget* a = cardWidget("a");
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(full(a, "cardTitle"), m_board->card("a")->title);
    }
    // At the end both cards sit in accepted and only two card widgets exist, so no replaced widget
    // is left over.
    EXPECT_EQ(column(EditState::accepted).size(), 2);
    EXPECT_EQ(view.findChildren<QWidget*>("boardCard").size(), 2);
}

// Checks that the text of hostileMarkup shows as plain text on the cards, in their tool tips and
// in the detail sheet, for names, labels, titles, notes and the returned text.
TEST_F(BoardViewTest, NamesNotesAndLabelsShowAsTheyStandOnCardsInTipsAndInTheSheet)
{
    // Long enough that the card keeps the whole text as its tool tip.
    const QString longer = hostileMarkup + QStringLiteral(" and the footer still jumps when the cart is long, ")
                           + QString(60, u'w');
    Card done = card("done", EditState::done, hostileMarkup + " Rita", std::nullopt, 1);
    done.label = hostileMarkup + " shop";
    done.title = longer;
    done.note = longer;
    Card back = card("back", EditState::returned, "Max", path("p/shop"), 2);
    back.returned = longer;
    back.folder = path("p/shop/.feedback/one");
    // The folder gets one real image and an entries.json row whose note carries the markup, so the
    // sheet has a shot row to draw.
    QDir().mkpath(*back.folder);
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(*back.folder + "/01.png"));
    writeFile(*back.folder + "/entries.json", entriesJson({row(1, "01.png", std::nullopt, hostileMarkup + " cut off")}));
    seedBoard({done, back});
    BoardView& view = shown();

    ASSERT_TRUE(cardWidget("done"));
    expectPlainTexts(*cardWidget("done"), hostileMarkup, 3);
    expectPlainTexts(*cardWidget("back"), hostileMarkup, 1);
    for (const QString& id : QStringList{"done", "back"}) {
        SCOPED_TRACE(id.toStdString());
        // Each card's sheet is checked and then closed before the next card is opened.
        view.open(id);
        ASSERT_TRUE(view.sheet());
        expectPlainTexts(*view.sheet(), hostileMarkup, id == u"done" ? 3 : 2);
        view.closeSheet();
    }
}

// "Check now" reports what the fetch brought, and moves to the inbox only when the count is above
// zero.
TEST_F(BoardViewTest, CheckNowSaysWhatCameAndShowsTheInboxWhenSomethingDid)
{
    BoardView& view = shown();
    auto* check = view.findChild<QPushButton*>("checkNow");
    // From the click until the fetch future finishes, checking() is true and the button reads
    // "Checking…", disabled.
    check->click();
    EXPECT_TRUE(view.checking());
    EXPECT_EQ(check->text(), "Checking…");
    EXPECT_FALSE(check->isEnabled());
    // A result of 0 gives "Nothing new" and leaves the board tab open.
    m_fetch.start();
    m_fetch.addResult(0);
    m_fetch.finish();
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }));
    EXPECT_EQ(view.checkedNote(), "Nothing new");
    EXPECT_EQ(view.findChild<QLabel*>("checkedNote")->text(), "Nothing new");
    EXPECT_EQ(view.tab(), BoardView::Tab::board);

    // A fresh promise is swapped in so that the next fetch returns a future not yet finished.
    QPromise<qint64> next;
    m_fetch.swap(next);
    check->click();
    m_fetch.start();
    // Two new items give "New: 2", switch to the inbox tab and bring back the button's idle text.
    m_fetch.addResult(2);
    m_fetch.finish();
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }));
    EXPECT_EQ(view.checkedNote(), "New: 2");
    EXPECT_EQ(view.tab(), BoardView::Tab::inbox);
    EXPECT_EQ(check->text(), "Check now");

    // A check that could not run (the keys behind a keyring left locked,
    // which its alert says) leaves the last note: no "Nothing new".
    QPromise<qint64> none;
    m_fetch.swap(none);
    check->click();
    m_fetch.start();
    m_fetch.addResult(-1);
    m_fetch.finish();
    ASSERT_TRUE(waitUntil([&] { return !view.checking(); }));
    // After -1 the note still reads from the previous check, while the button returns to its idle
    // text.
    EXPECT_EQ(view.checkedNote(), "New: 2");
    EXPECT_EQ(check->text(), "Check now");
}

// An item opened in the inbox view is kept while the tab stays chosen, and is forgotten after
// leaving the tab and coming back.
TEST_F(BoardViewTest, TheInboxTabStartsAfreshEachTimeItIsChosenAgain)
{
    const FeedbackInbox::Item got = item({Shot{}});
    BoardView& view = shown(BoardView::Tab::inbox);
    auto* inbox = view.findChild<InboxView*>();
    // Opens the item in the inbox view; processEvents lets the view apply it.
    inbox->toggleLook(got.manifest.id);
    QApplication::processEvents();
    ASSERT_EQ(inbox->open(), got.manifest.id);
    // Staying on the tab keeps it; leaving and coming back forgets it.
    view.setTab(BoardView::Tab::inbox);
    EXPECT_EQ(inbox->open(), got.manifest.id);
    // It is the switch through the tab bar, index 0 for the board and 1 for the inbox, that resets
    // the open item.
    view.findChild<QTabBar*>("tabs")->setCurrentIndex(0);
    EXPECT_EQ(view.tab(), BoardView::Tab::board);
    view.findChild<QTabBar*>("tabs")->setCurrentIndex(1);
    EXPECT_EQ(view.tab(), BoardView::Tab::inbox);
    EXPECT_FALSE(inbox->open());
}

// With a 10 ms interval, the passes counter shows the loop running while the view is shown,
// stopping when it is hidden and running again once it is shown.
TEST_F(BoardViewTest, TheRefreshLoopRunsWhileTheViewIsShownAndStopsWhenItIsHidden)
{
    BoardView& view = shown();
    // The first pass runs at once, the next ones after the interval.
    EXPECT_GE(view.passes(), 1);
    ASSERT_TRUE(waitUntil([&] { return view.passes() >= 3; }));
    // Hiding stops the loop at once.
    view.hide();
    EXPECT_FALSE(view.refreshing());
    const qint64 stopped = view.passes();
    // A pass whose interval would have ended by now never comes.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(100);
    waitUntil([&] { return !wait.isActive(); });
    EXPECT_EQ(view.passes(), stopped);
    view.show();
    // Showing the view again runs exactly one pass at once, before any interval ends.
    EXPECT_EQ(view.passes(), stopped + 1);
}

} // namespace
} // namespace tolvan::test
