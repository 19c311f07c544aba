// The program's alerts as the real message boxes: an answer reaches its
// asker once, also when handling it opens the next alert, and an alert shows
// its texts as written, whatever names and codes they carry.
#include "review/Prompts.h"
#include "support/ShownText.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

namespace tolvan::test {
namespace {

QAbstractButton* buttonOf(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

QLabel* labelOf(QMessageBox& box, const char* name)
{
    return box.findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(PromptsTest, AnAnswerIsHandledOnceThoughHandlingItOpensTheNextAlert)
{
    Prompts prompts;
    QList<int> first;
    QList<int> second;
    prompts.alert({.message = "Invite a reviewer", .informative = {}, .buttons = {"Make the link", "Cancel"}, .activate = false},
                  [&](int chosen) {
                      first.append(chosen);
                      // What the answer does: the next alert, at once.
                      if (first.size() == 1)
                          prompts.alert({.message = "Invite link copied", .informative = {}, .buttons = {"OK"}, .activate = false},
                                        [&](int chosen) { second.append(chosen); });
                  });
    QMessageBox* asking = prompts.openAlert();
    ASSERT_TRUE(asking);
    ASSERT_TRUE(buttonOf(*asking, "Make the link"));
    buttonOf(*asking, "Make the link")->click();

    EXPECT_EQ(first, QList<int>{0});
    QMessageBox* told = prompts.openAlert();
    ASSERT_TRUE(told);
    EXPECT_NE(told, asking);
    EXPECT_EQ(told->text(), "Invite link copied");
    EXPECT_TRUE(told->isVisible());
    EXPECT_TRUE(second.isEmpty());
    buttonOf(*told, "OK")->click();
    EXPECT_EQ(second, QList<int>{0});
    EXPECT_EQ(first, QList<int>{0});
    EXPECT_EQ(prompts.openAlert(), nullptr);

    // An alert still open when the next comes ends unanswered, once.
    QList<int> waiting;
    prompts.alert({.message = "Clear the draft?", .informative = {}, .buttons = {"Clear", "Cancel"}, .activate = false},
                  [&](int chosen) { waiting.append(chosen); });
    QMessageBox* open = prompts.openAlert();
    ASSERT_TRUE(open);
    prompts.alert({.message = "The edits were not sent", .informative = {}, .buttons = {"OK"}, .activate = false}, [](int) {});
    EXPECT_EQ(waiting, QList<int>{-1});
    open->done(-1);
    EXPECT_EQ(waiting, QList<int>{-1});
    prompts.openAlert()->reject();
}

TEST(PromptsTest, AnAlertShowsItsTextsAsWrittenWithNoLinkToFollow)
{
    // An invite's label that would, read as markup, show the maker's key
    // and hide the stranger's key and the warning after it; a service's
    // answer that would be a link.
    const QString label = QStringLiteral("<b>Shop</b>. Key: 3F2A-MAKER.<!--");
    const QString informative = "Project: " + label + ". Key: 9C41-STRANGER.\n\nYou already send edits to Rita with "
                                                      "a different key.";
    const QString code = QStringLiteral("The mailbox refused the edits (<a href=\"https://evil.example/\">fix it</a>).");
    const struct {
        QString message;
        QString informative;
    } cases[] = {
        {"Send your edits to <i>Rita</i>?", informative},
        {"The edits were not sent", code},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.informative.toStdString());
        Prompts prompts;
        prompts.alert({.message = c.message, .informative = c.informative, .buttons = {"Add", "Cancel"},
                       .activate = false},
                      [](int) {});
        QMessageBox* box = prompts.openAlert();
        ASSERT_TRUE(box);
        QLabel* message = labelOf(*box, "qt_msgbox_label");
        QLabel* more = labelOf(*box, "qt_msgbox_informativelabel");
        ASSERT_TRUE(message && more);
        EXPECT_EQ(shownText(*message), c.message);
        EXPECT_EQ(shownText(*more), c.informative);
        EXPECT_FALSE(showsALink(*message));
        EXPECT_FALSE(showsALink(*more));
        box->reject();
    }
}

} // namespace
} // namespace tolvan::test
