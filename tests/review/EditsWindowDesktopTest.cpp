// The "Edits" window on a real X server: its board (empty, filled, with the
// declined cards open), its inbox (cards, a look inside, the chat layout)
// and the card sheet, in both palettes, every text whole; then a user's
// hands through XTest: Look, Accept with the project panel answered,
// Decline, a double click to the sheet, Escape, a right click to "Move to"
// and "Show the folder" reaching the desktop's file manager.
#include "EditsFixture.h"

#include "core/AppMode.h"
#include "platform/FileManager.h"
#include "review/BoardView.h"
#include "review/CardDetailView.h"
#include "review/InboxView.h"
#include "support/FakeFileManager.h"
#include "support/ServerView.h"
#include "support/SettingsPalette.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/WindowShot.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QWindow>

#include <X11/keysym.h>

namespace tolvan::test {
namespace {

struct ReleaseSeen : QObject {
    bool released = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        released = released || event->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

using Card = BoardStore::Card;

// The hands with the double and the right click the board takes.
class Hands : public ShotHands {
public:
    // Two clicks as a person makes them: the second once the first has
    // reached this program. The window manager holds every press on a
    // window (click to focus) until it has let it through; presses and
    // releases sent all at once queue behind that hold, and now and then
    // the server loses the queued release and second press, so the
    // window sees one long click.
    void doubleClick(QPoint at)
    {
        click(at);
        ReleaseSeen seen;
        QApplication::instance()->installEventFilter(&seen);
        waitUntil([&] { return seen.released; }, 2000);
        QApplication::instance()->removeEventFilter(&seen);
        click(at);
    }
    void rightClick(QPoint at)
    {
        moveTo(at);
        fake(XCB_BUTTON_PRESS, 3, 0, 0);
        fake(XCB_BUTTON_RELEASE, 3, 0, 0);
        sync();
    }
};

class EditsWindowDesktopTest : public EditsFixture {
protected:
    void SetUp() override
    {
        if (!inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        // Before the fixture points the temporary folder at its own.
        m_shots = WindowShot::outputFolder();
        EditsFixture::SetUp();
        m_palette = QApplication::palette();
    }
    void TearDown() override
    {
        if (!inDesktopSession())
            return;
        QApplication::setPalette(m_palette);
        EditsFixture::TearDown();
    }

    QWidget& window()
    {
        m_actions->showInbox();
        QWidget* shown = m_actions->window();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(waitUntil([&] { return shown->windowHandle() && shown->windowHandle()->isExposed(); }));
        return *shown;
    }
    static void exposed(QWidget& widget)
    {
        EXPECT_TRUE(waitUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }));
        // Thumbnails and previews are read at their first painting.
        QApplication::processEvents();
        widget.repaint();
        QApplication::processEvents();
    }
    void look(QWidget& widget, const QString& name)
    {
        exposed(widget);
        const WindowShot shot = WindowShot::take(widget, name, m_shots);
        EXPECT_FALSE(shot.blank()) << name.toStdString();
        expectTextsFit(widget);
    }
    // Cards of every kind, the edit of "back" with its shots in a project.
    void fill()
    {
        QList<BoardStore::Card> cards;
        Card back = card("back", EditState::returned, "Max", path("projects/shop"), 3);
        back.returned = "The footer still jumps on the checkout page when the cart is long.";
        back.note = "Made the footer sticky and moved the payment links above it.";
        back.folder = path("projects/shop/.feedback/2025-03-14_0930_max");
        QDir().mkpath(*back.folder);
        QList<SessionEntry> rows{row(1, "01.png", "overview"), row(2, "02.png", std::nullopt, "The price is cut off."),
                                 row(3, "03.png", std::nullopt, "The button is too close to the edge.")};
        writeFile(*back.folder + "/entries.json", entriesJson(rows));
        for (const char* file : {"01.png", "02.png", "03.png"}) {
            QImage image(1280, 800, QImage::Format_RGB32);
            image.fill(QColor(90, 140, 200));
            image.save(*back.folder + "/" + QString::fromLatin1(file));
        }
        Card done = card("done", EditState::done, "Rita", path("projects/blog"), 4);
        done.note = "Fixed the spacing under the heading.";
        done.title = QString(10'000, QChar(u'w')).replace(37, 1, " ");
        Card working = card("working", EditState::working, "אורי כהן", std::nullopt, 5);
        working.label = "חנות";
        working.replyKey.reset();
        Card closed = card("closed", EditState::confirmed, "Ann", path("projects/shop"), 1);
        Card no1 = card("no1", EditState::declined, "Ann", std::nullopt, 2);
        no1.note = "Not ours: this is the old site.";
        // Its invite revoked since: no state reaches the sender any more.
        Card accepted = card("accepted", EditState::accepted, "Rita", path("projects/shop"), 6);
        const Invite old = invite("Old link");
        m_invites->revoke(old.token);
        accepted.token = old.token;
        cards << back << done << working << closed << no1 << card("no2", EditState::declined, "Max") << accepted;
        seedBoard(cards);
    }

    QPalette m_palette;
    QString m_shots;
};

// The cards of a column as the picture shows them: each card widget laid
// out inside the column whose middle is painted in the card's own fill.
// The column's count must match.
void expectColumnDrawn(QWidget& window, const QImage& picture, EditState key, const QString& id)
{
    QWidget* column = window.findChild<QWidget*>("column-" + toString(key));
    ASSERT_TRUE(column);
    const QString counted = column->findChild<QLabel*>("columnCount")->text();
    const QRect area(column->mapTo(&window, QPoint(0, 0)), column->size());
    const QColor fill = window.palette().color(QPalette::Base);
    int drawn = 0;
    bool found = false;
    for (QWidget* card : column->findChildren<QWidget*>("boardCard")) {
        if (!card->isVisibleTo(&window))
            continue;
        const QRect at(card->mapTo(&window, QPoint(0, 0)), card->size());
        EXPECT_TRUE(area.contains(at)) << card->property("cardId").toString().toStdString();
        // The fill shows around the texts: count its pixels in the card.
        int filled = 0, all = 0;
        for (int y = at.top() + 2; y < at.bottom() - 2; y += 2)
            for (int x = at.left() + 2; x < at.right() - 2; x += 2, ++all)
                filled += picture.valid(x, y) && QColor(picture.pixel(x, y)) == fill;
        if (all > 0 && filled * 2 > all)
            ++drawn;
        found = found || card->property("cardId").toString() == id;
    }
    EXPECT_TRUE(found) << "card " << id.toStdString() << " not in " << toString(key).toStdString();
    EXPECT_EQ(QString::number(drawn), counted) << "column " << toString(key).toStdString();
}

TEST_F(EditsWindowDesktopTest, AcceptedAndReportedCardsStayDrawnAndTheInboxFooterStaysDown)
{
    ASSERT_TRUE(QDir().mkpath(path("projects/shop")));
    seedBoard({card("older", EditState::done, "Max", path("projects/shop"), 1)});
    const FeedbackInbox::Item keep = item({Shot{.note = "keep"}}, path("projects/shop"));
    m_answers = {"Not now"};
    QWidget& shown = window();
    ASSERT_EQ(m_actions->boardView()->tab(), BoardView::Tab::inbox);
    auto* explain = shown.findChild<QLabel*>("inboxExplain");
    ASSERT_TRUE(explain);
    // How far above the window's bottom the lowest line of text is drawn,
    // as the picture shows it.
    auto textGap = [&](const QString& name) {
        exposed(shown);
        const QImage picture = WindowShot::take(shown, name, m_shots).image;
        const QRgb background = picture.pixel(picture.width() / 2, picture.height() - 3);
        for (int y = picture.height() - 1; y >= 0; --y)
            for (int x = 20; x < picture.width() / 2; ++x)
                if (qGray(picture.pixel(x, y)) + 40 < qGray(background))
                    return picture.height() - 1 - y;
        return picture.height();
    };
    const int gap = textGap("edits-inbox-before-accept");
    EXPECT_LT(gap, 60) << "the line under the list sits at the bottom";

    // Accept: the inbox empties, its line stays at the bottom.
    Hands hands;
    ASSERT_TRUE(hands.ok());
    QPushButton* accept = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (accept = shown.findChild<QPushButton*>("accept")) && accept->isVisible(); }));
    hands.click(accept->mapToGlobal(accept->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return m_inbox->items().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return shown.findChild<QLabel*>("inboxEmpty"); }));
    look(shown, "edits-inbox-after-accept");
    EXPECT_EQ(textGap("edits-inbox-after-accept"), gap) << "the line under the list moved";

    // The board after each change: accepted, then the agent's reports.
    m_actions->boardView()->setTab(BoardView::Tab::board);
    const QString id = keep.manifest.id;
    const QString folder = *m_board->card(id)->folder;
    auto picture = [&](const QString& name) {
        exposed(shown);
        waitUntil([] { return false; }, 150);
        const WindowShot shot = WindowShot::take(shown, name, m_shots);
        EXPECT_FALSE(shot.blank());
        return shot.image;
    };
    expectColumnDrawn(shown, picture("edits-board-accepted"), EditState::accepted, id);
    const QDateTime start = QDateTime::currentDateTime();
    const struct {
        const char* status;
        EditState column;
        const char* name;
    } reports[] = {
        {"working", EditState::working, "edits-board-working"},
        {"done\nMade the footer sticky.", EditState::done, "edits-board-done"},
        // The same column, a new note: the card is made again in place.
        {"done\nMade the footer sticky and moved the links.", EditState::done, "edits-board-done-again"},
        {"done\nAnd the cart too.", EditState::done, "edits-board-done-third"},
    };
    int second = 0;
    for (const auto& report : reports) {
        SCOPED_TRACE(report.name);
        const QString path = folder + "/.status";
        writeFile(path, QByteArray(report.status));
        // A second later each time: the board reads only a newer file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(start.addSecs(++second * 2), QFileDevice::FileModificationTime));
        file.close();
        const QString note = QString::fromUtf8(report.status).section(u'\n', 1);
        ASSERT_TRUE(waitUntil([&] {
            const auto now = m_board->card(id);
            return now && now->state == report.column && now->note.value_or(QString()) == note;
        }));
        expectColumnDrawn(shown, picture(report.name), report.column, id);
    }
}

TEST_F(EditsWindowDesktopTest, PicturesInBothPalettes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString palette = dark ? "dark" : "light";
        QApplication::setPalette(settingsPalette(dark));
        seedBoard({});
        QWidget& empty = window();
        EXPECT_EQ(m_actions->boardView()->tab(), BoardView::Tab::board);
        EXPECT_GE(empty.width(), BoardView::minimum.width());
        look(empty, "edits-board-empty-" + palette);
        empty.close();

        fill();
        QWidget& filled = window();
        look(filled, "edits-board-filled-" + palette);
        QLabel* revoked = filled.findChild<QLabel*>("cardRevoked");
        ASSERT_TRUE(revoked);
        EXPECT_EQ(revoked->text(), "The invite was revoked: they will not see this state.");
        EXPECT_TRUE(revoked->isVisibleTo(&filled));
        m_actions->boardView()->setDeclinedShown(true);
        look(filled, "edits-board-declined-" + palette);

        // The sheet of the returned card.
        m_actions->boardView()->open("back");
        QDialog* sheet = m_actions->boardView()->sheet();
        ASSERT_TRUE(sheet);
        look(*sheet, "edits-sheet-" + palette);
        EXPECT_EQ(sheet->findChild<CardDetailView*>()->size(), CardDetailView::sheetSize);
        m_actions->boardView()->closeSheet();
        filled.close();

        // The inbox: a verified card with a role, an unverified one, a
        // browser package, and the look inside the first.
        const Invite shop = invite("Shop", path("projects/shop"));
        QDir().mkpath(path("projects/shop"));
        m_invites->setPerson(shop.token, "Rita Levi", ReviewerRole::tester);
        const FeedbackInbox::Item first
            = received(shots(shop, {overview(), Shot{.note = "The price is cut off on the right."}, Shot{}}));
        InviteStore elsewhere(path("OtherInvites.json"), m_clock, m_preferences.get());
        received(shots(*elsewhere.make(std::nullopt, "Gone"), {Shot{}}, nullptr, "Max"));
        QWidget& inbox = window();
        EXPECT_EQ(m_actions->boardView()->tab(), BoardView::Tab::inbox);
        look(inbox, "edits-inbox-" + palette);
        inbox.findChild<InboxView*>()->toggleLook(first.manifest.id);
        look(inbox, "edits-inbox-look-" + palette);
        m_preferences->setMode(AppMode::build);
        m_preferences->setAgentRaw("chat");
        look(inbox, "edits-inbox-chat-" + palette);
        m_preferences->setAgentRaw("claudeCode");
        inbox.close();
        for (const FeedbackInbox::Item& left : QList<FeedbackInbox::Item>(m_inbox->items()))
            m_inbox->drop(left);
    }
}

TEST_F(EditsWindowDesktopTest, HandsLookAcceptDeclineOpenAndMove)
{
    ASSERT_TRUE(QDir().mkpath(path("projects/shop")));
    const FeedbackInbox::Item keep = item({Shot{.note = "keep"}}, path("projects/shop"));
    const FeedbackInbox::Item drop = item({Shot{}});
    m_folder = path("projects/shop");
    m_answers = {"Not now"};
    QWidget& shown = window();
    shown.activateWindow();
    Hands hands;
    ASSERT_TRUE(hands.ok());
    auto centre = [](QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); };
    auto button = [&](const FeedbackInbox::Item& item, const char* name) -> QPushButton* {
        QApplication::processEvents();
        for (QWidget* card : shown.findChildren<QWidget*>("inboxCard"))
            if (card->property("itemId") == item.manifest.id && card->isVisible())
                return card->findChild<QPushButton*>(name);
        return nullptr;
    };

    hands.click(centre(button(keep, "look")));
    ASSERT_TRUE(waitUntil([&] { return shown.findChild<InboxView*>()->open() == keep.manifest.id; }));
    hands.click(centre(button(drop, "decline")));
    ASSERT_TRUE(waitUntil([&] { return m_inbox->items().size() == 1; }));
    EXPECT_EQ(m_board->card(drop.manifest.id)->state, EditState::declined);
    ASSERT_TRUE(waitUntil([&] { return button(keep, "accept") != nullptr; }));
    hands.click(centre(button(keep, "accept")));
    ASSERT_TRUE(waitUntil([&] { return m_inbox->items().isEmpty(); }));
    EXPECT_EQ(m_panels.size(), 0); // the invite named the project
    EXPECT_EQ(m_board->card(keep.manifest.id)->state, EditState::accepted);

    // The board: a double click opens the sheet, Escape closes it.
    BoardView& board = *m_actions->boardView();
    board.setTab(BoardView::Tab::board);
    auto card = [&](const QString& id) -> QWidget* {
        QApplication::processEvents();
        for (QWidget* one : shown.findChildren<QWidget*>("boardCard"))
            if (one->property("cardId") == id && one->isVisible())
                return one;
        return nullptr;
    };
    // Laid out in its column, not only made.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* one = card(keep.manifest.id);
        return one && one->width() > 100 && one->mapTo(&shown, QPoint(0, 0)).y() > 40;
    }));
    const QPoint at = card(keep.manifest.id)->mapToGlobal(QPoint(20, 12));
    hands.doubleClick(at);
    const bool opened = waitUntil([&] { return board.sheet() && board.sheet()->isVisible(); });
    if (!opened) {
        WindowShot::take(shown, "edits-hands-failed", m_shots);
        QWidget* under = QApplication::widgetAt(at);
        ADD_FAILURE() << "at " << at.x() << "," << at.y() << " under "
                      << (under ? under->metaObject()->className() + std::string(" ") + under->objectName().toStdString() : "none");
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(board.opened(), keep.manifest.id);
    exposed(*board.sheet());
    board.sheet()->activateWindow();
    waitUntil([&] { return board.sheet() && board.sheet()->isActiveWindow(); });
    hands.tapKey(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !board.opened(); }));
    // The sheet covers the card until the window manager has taken its
    // frame away; a click before that lands on the frame.
    ServerView server;
    ASSERT_TRUE(waitUntil([&] { return server.topLevelAt(at) == server.topLevelOf(shown.winId()); }));

    // A right click, then "Move to" and "In work".
    hands.rightClick(at);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    QAction* moveTo = menu->actions().value(0);
    ASSERT_TRUE(moveTo && moveTo->menu());
    hands.click(menu->mapToGlobal(menu->actionGeometry(moveTo).center()));
    QMenu* sub = moveTo->menu();
    ASSERT_TRUE(waitUntil([&] { return sub->isVisible(); }));
    hands.click(sub->mapToGlobal(sub->actionGeometry(sub->actions().value(0)).center()));
    ASSERT_TRUE(waitUntil([&] { return m_board->card(keep.manifest.id)->state == EditState::working; }));

    // "Show the folder" reaches the file manager on the session bus.
    FakeFileManager files;
    ASSERT_TRUE(files.registered());
    m_actions->reveal = [](const QString& folder) { FileManager::reveal(folder); };
    std::unique_ptr<QMenu> again(board.cardMenu(*m_board->card(keep.manifest.id), nullptr));
    again->actions().value(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !files.shown.isEmpty(); }));
    EXPECT_TRUE(files.shown.first().endsWith(QFileInfo(*m_board->card(keep.manifest.id)->folder).fileName()))
        << files.shown.first().toStdString();
}

} // namespace
} // namespace tolvan::test
