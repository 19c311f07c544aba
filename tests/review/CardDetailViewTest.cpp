// The card detail over a real board and a real edit folder: which blocks it
// shows for which card, the shots it lists, the message when the folder is
// gone, the "Move to" menu, and "Close" when the card itself is gone.
#include "EditsFixture.h"

#include "review/CardDetailView.h"
#include "review/ShotList.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace tolvan::test {
namespace {

using Card = BoardStore::Card;

// Builds a CardDetailView for one card id over the fixture's board, counts calls to onClose and
// records revealed folders.
class CardDetailViewTest : public EditsFixture {
protected:
    // Each call replaces the previous view, so a test can show several cards one after another.
    CardDetailView& shown(const QString& id)
    {
        CardDetailView::Callbacks callbacks;
        callbacks.onClose = [this] { ++m_closed; };
        callbacks.reveal = [this](const QString& folder) { m_revealed.append(folder); };
        m_view = std::make_unique<CardDetailView>(*m_board, id, std::move(callbacks));
        m_view->show();
        return *m_view;
    }
    QString text(const char* name) const
    {
        QApplication::processEvents();
        auto* label = m_view->findChild<QLabel*>(name);
        return label && label->isVisibleTo(m_view.get()) ? label->text() : QStringLiteral("<none>");
    }
    bool has(const char* name) const
    {
        QApplication::processEvents();
        auto* widget = m_view->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(m_view.get());
    }
    // Needs the moveTo button and its menu; the texts keep the menu's order.
    QStringList moveEntries() const
    {
        QStringList list;
        for (QAction* action : m_view->findChild<QPushButton*>("moveTo")->menu()->actions())
            list.append(action->text());
        return list;
    }
    // Creates an edit folder under the project with the given entries.json and two real images,
    // 01.png and 02.png, so rows can name files that exist.
    QString folder(const QByteArray& entries)
    {
        const QString dir = path("project/.feedback/2025-03-14_0930_rita");
        QDir().mkpath(dir);
        writeFile(dir + "/entries.json", entries);
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(dir + "/01.png");
        image.save(dir + "/02.png");
        return dir;
    }

    std::unique_ptr<CardDetailView> m_view;
    int m_closed = 0;
};

TEST_F(CardDetailViewTest, AReturnedCardWithANoteShowsBothBlocksAndItsShots)
{
    Card returned = card("r", EditState::returned, "Rita", path("project"));
    returned.returned = "the footer still jumps";
    returned.note = "made the footer fixed";
    // Four rows: an overview shot, a plain shot whose note is padded with spaces and a newline, a
    // name that leads out of the folder, and a name with a space; only the second should become a
    // row, with its note trimmed.
    returned.folder = folder(entriesJson(
        {row(1, "01.png", "overview"), row(2, "02.png", std::nullopt, "  fix it \n"), row(3, "../x.png"), row(4, "a b.png")}));
    seedBoard({returned});
    CardDetailView& view = shown("r");
    EXPECT_EQ(view.size(), CardDetailView::sheetSize);
    EXPECT_EQ(text("detailTitle"), "Edit r");
    EXPECT_TRUE(text("detailFacts").startsWith("Rita · project · ")) << text("detailFacts").toStdString();
    EXPECT_EQ(text("statePill"), "Returned");
    ASSERT_TRUE(has("sentBack") && has("whatWasDone"));
    // "Sent back" is placed above "What was done".
    EXPECT_LT(view.findChild<QWidget*>("sentBack")->y(), view.findChild<QWidget*>("whatWasDone")->y());
    // Only the safe, non-overview entry becomes a row.
    EXPECT_EQ(view.findChildren<QWidget*>("shotRow").size(), 1);
    EXPECT_EQ(text("shotNote"), "fix it");
    EXPECT_EQ(moveEntries().size(), 5);

    // Moved by hand: the pill and the menu follow, "Sent back" goes, the
    // returned text stays on the card, and the sheet stays open.
    view.findChild<QPushButton*>("moveTo")->menu()->actions()[2]->trigger();
    EXPECT_EQ(text("statePill"), "Done — please check");
    EXPECT_FALSE(has("sentBack"));
    EXPECT_TRUE(has("whatWasDone"));
    EXPECT_EQ(m_board->card("r")->returned, "the footer still jumps");
    EXPECT_EQ(moveEntries(), (QStringList{"Accepted", "In work", "Declined", "Closed"}));
    EXPECT_EQ(m_closed, 0);
    // "Show the folder" passes the card's folder path to reveal.
    view.findChild<QPushButton*>("showFolder")->click();
    EXPECT_EQ(m_revealed, QStringList{*returned.folder});
}

TEST_F(CardDetailViewTest, AMissingFolderSaysSoAndUnsafeNamesOnlyLeaveAnEmptyList)
{
    Card loose = card("loose", EditState::received, "Rita");
    loose.label = "Shop";
    Card bare = card("bare", EditState::accepted, "Rita");
    Card unsafe = card("unsafe", EditState::accepted, "Rita", path("project"));
    unsafe.folder = folder(entriesJson({row(1, ".hidden.png"), row(2, "../x.png"), row(3, "a/b.png")}));
    Card broken = card("broken", EditState::working, "Rita", path("project"));
    broken.folder = path("project/.feedback/none");
    seedBoard({loose, bare, unsafe, broken});

    shown("loose");
    // A card with no folder and one whose folder path does not exist both say the folder is gone,
    // but only the one that has a path keeps "Show the folder".
    EXPECT_EQ(text("folderGone"), "The edit's folder is not in the project any more.");
    EXPECT_FALSE(has("showFolder"));
    // Without a project the facts line shows the label, and with neither it has a single
    // separator.
    EXPECT_TRUE(text("detailFacts").startsWith("Rita · Shop · "));
    EXPECT_EQ(moveEntries().size(), 5);
    shown("bare");
    EXPECT_EQ(text("detailFacts").count(" · "), 1);
    shown("broken");
    EXPECT_EQ(text("folderGone"), "The edit's folder is not in the project any more.");
    EXPECT_TRUE(has("showFolder"));
    // The folder exists, but every name in it is rejected: there is no gone message, the shot list
    // shows, and it has no rows.
    shown("unsafe");
    EXPECT_EQ(text("folderGone"), "<none>");
    EXPECT_TRUE(has("shotList"));
    EXPECT_TRUE(m_view->findChildren<QWidget*>("shotRow").isEmpty());
}

TEST_F(CardDetailViewTest, ACardThatGoesLeavesCloseToGetOut)
{
    seedBoard({card("x", EditState::confirmed)});
    CardDetailView& view = shown("x");
    // Removing the card while its sheet is shown hides the title and the move button; only Close
    // stays, bound to Escape, and it calls onClose once.
    m_board->remove("x");
    QApplication::processEvents();
    EXPECT_FALSE(has("detailTitle"));
    EXPECT_FALSE(has("moveTo"));
    auto* close = view.findChild<QPushButton*>("close");
    ASSERT_TRUE(close && close->isVisibleTo(&view));
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::Key_Escape));
    close->click();
    EXPECT_EQ(m_closed, 1);
}

} // namespace
} // namespace tolvan::test
