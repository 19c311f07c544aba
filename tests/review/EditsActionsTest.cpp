// The maker's actions on received edits over real sealed packages in a
// temporary home: which shots a chat part holds and how they are numbered,
// the real chat copy with the clipboard read back, accepting into a project
// with the skill offer and the command, declining, and opening package
// files, bad ones included.
#include "EditsFixture.h"

#include "session/PasteboardWriter.h"
#include "session/SkillWriter.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <sys/stat.h>

namespace tolvan::test {
namespace {

using Plan = EditsActions::ChatPlan;

// Tests EditsActions, the maker's handling of received edit packages, over sealed packages that
// EditsFixture builds in a temporary home. chatPlan splits a package's shots into chat parts of
// four places, numbers each shot by its area or its place, and attaches the overview only when the
// plan is a single picture. copyEditsForChat draws one part, puts it on the clipboard and shows a
// toast. acceptPackage, decline and receivePackage move items out of or into the inbox; the
// fixture records alerts, panels, toasts and pictures and gives scripted answers. entries builds
// session rows with 1-based indices and two-digit names: shot 0 is 01.png and shot 9 is 10.png.
QList<SessionEntry> entries(const QList<EditsFixture::Shot>& shots)
{
    QList<SessionEntry> list;
    for (qsizetype i = 0; i < shots.size(); ++i)
        list.append(SessionEntry{.index = i + 1,
                                 .file = QStringLiteral("%1.png").arg(i + 1, 2, 10, QChar('0')),
                                 .note = shots[i].note,
                                 .kind = shots[i].kind,
                                 .area = shots[i].area});
    return list;
}

// The entry index of each shot in the plan, in plan order.
QList<qint64> indices(const Plan& plan)
{
    QList<qint64> list;
    for (const Plan::Shot& shot : plan.shots)
        list.append(shot.entry.index);
    return list;
}

// The number each shot carries in the chat picture; nullopt means it shows none.
QList<std::optional<int>> numbers(const Plan& plan)
{
    QList<std::optional<int>> list;
    for (const Plan::Shot& shot : plan.shots)
        list.append(shot.number);
    return list;
}

TEST(EditsChatPlan, PartsOfFourNumberedOnAndTheOverviewOnlyForASinglePicture)
{
    using S = EditsFixture::Shot;
    // An overview and then nine plain shots: entries 2 to 10, split into parts of 4, 4 and 1.
    QList<S> nine{EditsFixture::overview()};
    for (int i = 0; i < 9; ++i)
        nine.append(S{});
    const QList<S> threeAreas{EditsFixture::overview(), S{.area = 2}, S{.area = 3}, S{.area = 5}};
    const QList<S> twoOverviews{EditsFixture::overview(), S{.area = 2}, EditsFixture::overview(), S{.area = 3},
                                S{.area = 4}};
    struct Case {
        const char* name;
        QList<S> shots;
        int part;
        bool chatOverview;
        int chosen;
        int parts;
        QList<qint64> indices;
        QList<std::optional<int>> numbers;
        bool overview;
    };
    // With nine shots, part 1 holds places 5 to 8 (entries 6 to 9); part 7 is clamped to the last
    // part, 2, and part -1 to the first, 0. Numbers follow the area where one is given (2, 3, 5).
    // With two overviews neither is attached, and the three shots are numbered 1 to 3 by place.
    const QList<Case> cases{
        {"nine, part 1", nine, 1, true, 1, 3, {6, 7, 8, 9}, {5, 6, 7, 8}, false},
        {"nine, part 7 is the last", nine, 7, true, 2, 3, {10}, {9}, false},
        {"nine, part -1 is the first", nine, -1, true, 0, 3, {2, 3, 4, 5}, {1, 2, 3, 4}, false},
        {"areas with the overview", threeAreas, 0, true, 0, 1, {2, 3, 4}, {2, 3, 5}, true},
        {"areas, overview off", threeAreas, 0, false, 0, 1, {2, 3, 4}, {2, 3, 5}, false},
        {"two overviews", twoOverviews, 0, true, 0, 1, {2, 4, 5}, {1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = EditsActions::chatPlan(entries(c.shots), c.part, c.chatOverview);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->part, c.chosen);
        EXPECT_EQ(plan->parts, c.parts);
        EXPECT_EQ(indices(*plan), c.indices);
        EXPECT_EQ(numbers(*plan), c.numbers);
        EXPECT_EQ(plan->overview.has_value(), c.overview);
    }
    // A package with only an overview, or with no entries, has nothing to send and gives no plan.
    EXPECT_FALSE(EditsActions::chatPlan(entries({EditsFixture::overview()}), 0, true));
    EXPECT_FALSE(EditsActions::chatPlan({}, 0, true));
    // An area without a number in a single picture has none.
    const auto single = EditsActions::chatPlan(entries({EditsFixture::overview(), S{}}), 0, true);
    ASSERT_TRUE(single);
    EXPECT_EQ(numbers(*single), QList<std::optional<int>>{std::nullopt});

    // part counts from zero: part 1 of 3 is titled "part 2 of 3", and a single part gets no
    // suffix.
    Plan two;
    two.part = 1;
    two.parts = 3;
    EXPECT_EQ(EditsActions::chatTitle("Rita", two), "Edits from Rita · part 2 of 3");
    two.parts = 1;
    two.part = 0;
    EXPECT_EQ(EditsActions::chatTitle("Rita", two), "Edits from Rita");
}

class EditsActionsTest : public EditsFixture {};

TEST_F(EditsActionsTest, ChatCopyPutsThePartOnTheClipboardAndSaysWhichPart)
{
    QList<Shot> list{overview()};
    // The notes carry spaces and a newline; the picture gets them trimmed, as "note 5" shows.
    for (int i = 0; i < 9; ++i)
        list.append(Shot{.note = QStringLiteral("  note %1 \n").arg(i + 1)});
    const FeedbackInbox::Item nine = item(list);
    QApplication::clipboard()->clear();

    // The return value is the number of parts, 3, while the picture drawn is the chosen second
    // part.
    EXPECT_EQ(m_actions->copyEditsForChat(nine, 1), 3);
    ASSERT_EQ(m_pictures.size(), 1);
    EXPECT_EQ(m_pictures[0].title, "Edits from Rita · part 2 of 3");
    EXPECT_EQ(numbers(m_pictures[0]), (QList<std::optional<int>>{5, 6, 7, 8}));
    EXPECT_EQ(m_pictures[0].blocks[0].note, "note 5");
    EXPECT_FALSE(m_pictures[0].overview);
    // The toast names the part and lasts 2 seconds.
    EXPECT_EQ(toastTexts(), QStringList{"Part 2 of 3 copied — paste it into the chat"});
    EXPECT_EQ(m_toasts.last().seconds, 2);
    // The real picture is on the clipboard.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat("image/png"));
    EXPECT_FALSE(QImage::fromData(mime->data("image/png"), "PNG").isNull());
    // Copying changes neither the inbox nor the board.
    EXPECT_EQ(m_inbox->items().size(), 1);
    EXPECT_EQ(m_board->cards().first().state, EditState::received);

    // Three areas and their overview: one picture with it, numbered by area.
    m_toasts.clear();
    // An overview with areas 1, 2 and 4 fits one picture, which takes the overview and numbers the
    // shots by area.
    const FeedbackInbox::Item areas = item({overview(), Shot{.area = 1}, Shot{.area = 2}, Shot{.area = 4}});
    EXPECT_EQ(m_actions->copyEditsForChat(areas, 0), 1);
    EXPECT_TRUE(m_pictures.last().overview);
    EXPECT_EQ(numbers(m_pictures.last()), (QList<std::optional<int>>{1, 2, 4}));
    EXPECT_EQ(m_pictures.last().title, "Edits from Rita");
    EXPECT_EQ(toastTexts(), QStringList{"Copied — paste it into the chat"});
}

TEST_F(EditsActionsTest, UnreadableOrUnsafeShotsAreLeftOutAndTheirPlaceStillCounts)
{
    const FeedbackInbox::Item four = item({Shot{}, Shot{}, Shot{}, Shot{}, Shot{}});
    const QString folder = m_inbox->folder(four.manifest.id);
    ASSERT_TRUE(QFile::remove(folder + "/02.png"));
    // Five places make two parts. With 02.png deleted the count stays 2, because the missing shot
    // keeps its place: part 0 covers places 1 to 4 and draws 1, 3 and 4.
    EXPECT_EQ(m_actions->copyEditsForChat(four, 0), 2);
    EXPECT_EQ(numbers(m_pictures.last()), (QList<std::optional<int>>{1, 3, 4}));

    // Names that climb out of the folder or hold a space are never read,
    // though a picture lies where they point.
    QImage outside(50, 50, QImage::Format_RGB32);
    outside.fill(Qt::red);
    ASSERT_TRUE(outside.save(QFileInfo(folder).path() + "/x.png"));
    ASSERT_TRUE(outside.save(folder + "/a b.png"));
    // Three places make one part. Only 03.png is a plain name inside the folder, so only it is
    // drawn, numbered 3.
    rewriteEntries(four, QList<SessionEntry>{row(1, "../x.png"), row(2, "a b.png"), row(3, "03.png")});
    EXPECT_EQ(m_actions->copyEditsForChat(four, 0), 1);
    EXPECT_EQ(numbers(m_pictures.last()), (QList<std::optional<int>>{3}));

    // Nothing readable at all, or the picture fails: the failure toast, 0.
    m_toasts.clear();
    rewriteEntries(four, QList<SessionEntry>{row(1, "../x.png")});
    const qsizetype pictures = m_pictures.size();
    // With nothing readable no picture is asked for, yet the failure toast is shown.
    EXPECT_EQ(m_actions->copyEditsForChat(four, 0), 0);
    EXPECT_EQ(m_pictures.size(), pictures);
    // Makes the fixture's picture drawing fail, which gives the same toast and 0.
    m_chatWorks = false;
    rewriteEntries(four, QList<SessionEntry>{row(3, "03.png")});
    EXPECT_EQ(m_actions->copyEditsForChat(four, 0), 0);
    EXPECT_EQ(toastTexts(), (QStringList{"Could not make the picture for the chat.",
                                         "Could not make the picture for the chat."}));

    // No shots, or no readable entries.json: 0 and nothing shown.
    m_toasts.clear();
    rewriteEntries(four, QList<SessionEntry>{row(1, "01.png", "overview")});
    EXPECT_EQ(m_actions->copyEditsForChat(four, 0), 0);
    rewriteEntries(four, "not json");
    EXPECT_EQ(m_actions->copyEditsForChat(four, 0), 0);
    FeedbackInbox::Item invalid = four;
    invalid.manifest.id = "not-a-uuid";
    // An id that is not a UUID also gives 0, with no toast.
    EXPECT_EQ(m_actions->copyEditsForChat(invalid, 0), 0);
    EXPECT_TRUE(m_toasts.isEmpty());
}

TEST_F(EditsActionsTest, AcceptingOffersTheMissingSkillAndCopiesTheCommandWhateverTheAnswer)
{
    struct Case {
        const char* name;
        QString agent;
        bool buyers;
        QString answer;
        QString command;
        QString skill;
        QString toast;
    };
    // The command follows the agent preference: "/" for claudeCode, other and any unknown value,
    // "$" for codex. The skill goes under .claude for Claude Code and under .agents otherwise. A
    // buyers' userFeedback package uses the userfeedback skill in place of fixes.
    const QList<Case> cases{
        {"claude, add", "claudeCode", false, "Add", "/fixes", ".claude/skills/fixes/SKILL.md",
         "Accepted. /fixes is copied — paste it into Claude Code and press Return"},
        {"codex, not now", "codex", false, "Not now", "$fixes", ".agents/skills/fixes/SKILL.md",
         "Accepted. $fixes is copied — paste it into Codex and press Return"},
        {"other editor", "other", false, "Add", "/fixes", ".agents/skills/fixes/SKILL.md",
         "Accepted. /fixes is copied — paste it into your editor and press Return"},
        {"unknown agent reads as claude", "nonsense", false, "Not now", "/fixes", ".claude/skills/fixes/SKILL.md",
         "Accepted. /fixes is copied — paste it into Claude Code and press Return"},
        {"buyers, codex", "codex", true, "Add", "$userfeedback", ".agents/skills/userfeedback/SKILL.md",
         "Accepted. $userfeedback is copied — paste it into Codex and press Return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_alerts.clear();
        m_toasts.clear();
        m_preferences->setAgentRaw(c.agent);
        // Each case gets its own project folder, named from the case with spaces turned to dashes
        // and commas dropped, so a skill added in one case cannot hide the offer in the next.
        const QString project = path(QStringLiteral("projects/%1").arg(c.name).replace(' ', '-').replace(',', ""));
        ASSERT_TRUE(QDir().mkpath(project));
        const FeedbackInbox::Item got = c.buyers ? received(shots(invite(), {Shot{}}, nullptr, "Ann", "userFeedback"), true)
                                                 : item({Shot{}}, project);
        // "before" on the clipboard shows that the command is copied whatever the answer.
        QApplication::clipboard()->setText("before");
        // m_answers scripts the alert's answer and m_folder the folder a panel returns.
        m_answers = {c.answer};
        m_folder = project;
        m_actions->acceptPackage(got);

        // Accepting removes the item from the inbox whether or not the skill is added.
        EXPECT_TRUE(m_inbox->items().isEmpty());
        ASSERT_EQ(m_alerts.size(), 1);
        EXPECT_EQ(m_alerts[0].message, QStringLiteral("Add %1 to %2?").arg(c.command, QFileInfo(project).fileName()));
        EXPECT_TRUE(m_alerts[0].informative.endsWith("Tolvan writes " + c.skill + ".")) << m_alerts[0].informative.toStdString();
        EXPECT_EQ(m_alerts[0].buttons, (QStringList{"Add", "Not now"}));
        // The skill file exists only after "Add"; "Not now" writes nothing.
        EXPECT_EQ(QFile::exists(project + "/" + c.skill), c.answer == "Add");
        EXPECT_EQ(QApplication::clipboard()->text(), c.command);
        EXPECT_FALSE(PasteboardWriter::holdsOwnWrite());
        ASSERT_EQ(m_toasts.size(), 1);
        // The toast names the command and the agent and stays 6 seconds.
        EXPECT_EQ(m_toasts[0], (Shown{c.toast, 6}));
        // The buyers' item names no project: the panel asked for one.
        if (c.buyers) {
            ASSERT_FALSE(m_panels.isEmpty());
            EXPECT_EQ(m_panels.last().message, "Choose the project buyers' feedback on Tolvan goes into");
        }
        // Accepted again with the skill in place: no offer.
        if (c.answer == "Add" && !c.buyers) {
            m_alerts.clear();
            const FeedbackInbox::Item again = item({Shot{}}, project);
            m_actions->acceptPackage(again);
            // With the skill already there no alert appears, but the command is still copied.
            EXPECT_TRUE(m_alerts.isEmpty());
            EXPECT_EQ(QApplication::clipboard()->text(), c.command);
        }
    }
}

TEST_F(EditsActionsTest, AProjectThatIsNoFolderAsksAndACancelledPanelKeepsTheItem)
{
    // A plain file stands where the package's project should be.
    const QString file = path("not-a-folder");
    writeFile(file, "x");
    m_preferences->setProjectPath(path("current"));
    ASSERT_TRUE(QDir().mkpath(path("current")));
    const FeedbackInbox::Item got = item({Shot{}}, file);
    // With m_folder empty the panel is cancelled.
    m_folder.reset();
    m_actions->acceptPackage(got);
    ASSERT_EQ(m_panels.size(), 1);
    EXPECT_EQ(m_panels[0].message, "Choose the project these edits are for");
    EXPECT_EQ(m_panels[0].prompt, "Choose");
    EXPECT_EQ(m_panels[0].startIn, m_preferences->projectURL());
    // Cancelling keeps the item in the inbox and shows nothing.
    EXPECT_EQ(m_inbox->items().size(), 1);
    EXPECT_TRUE(m_toasts.isEmpty());

    // The ordinary chat: accepted, "Accepted", the clipboard left alone.
    m_preferences->setAgentRaw("chat");
    m_folder = path("chosen");
    ASSERT_TRUE(QDir().mkpath(*m_folder));
    QApplication::clipboard()->setText("keep me");
    m_actions->acceptPackage(got);
    EXPECT_TRUE(m_inbox->items().isEmpty());
    EXPECT_EQ(m_toasts, (QList<Shown>{{"Accepted", 2}}));
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), "keep me");
    EXPECT_TRUE(QDir(*m_folder + "/.feedback").exists());
}

TEST_F(EditsActionsTest, AFailedAcceptShowsItsTextAndCopiesNothing)
{
    const FeedbackInbox::Item got = item({Shot{}});
    // The package's folder went away under the inbox.
    ASSERT_TRUE(QDir(m_inbox->folder(got.manifest.id)).removeRecursively());
    m_folder = path("project");
    ASSERT_TRUE(QDir().mkpath(*m_folder));
    QApplication::clipboard()->setText("keep me");
    m_actions->acceptPackage(got);
    ASSERT_EQ(m_toasts.size(), 1);
    // The failure text is not fixed here; it must only be non-empty and last 2 seconds, with no
    // alert and the clipboard untouched.
    EXPECT_FALSE(m_toasts[0].text.isEmpty());
    EXPECT_EQ(m_toasts[0].seconds, 2);
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), "keep me");
}

TEST_F(EditsActionsTest, DecliningRemembersDropsAndDeclinesTheCard)
{
    QString id;
    const QByteArray sealed = shots(invite(), {Shot{}}, &id);
    const FeedbackInbox::Item got = received(sealed);
    const LogCapture log;
    // Declining deletes the item and its folder, records the id as accepted, marks the card
    // declined and writes a log line.
    m_actions->decline(got);
    EXPECT_TRUE(m_inbox->items().isEmpty());
    EXPECT_FALSE(QDir(m_inbox->folder(id)).exists());
    EXPECT_TRUE(m_inbox->acceptedIds().contains(id));
    EXPECT_EQ(m_board->card(id)->state, EditState::declined);
    EXPECT_TRUE(log.contains("inbox: package declined"));
    EXPECT_TRUE(m_alerts.isEmpty() && m_toasts.isEmpty());
    // Because the id is remembered, the same sealed package is refused as already received.
    EXPECT_EQ(refusal(sealed), FeedbackInbox::Refusal::Kind::already);

    // Its card removed before: the item still goes, the line is still written.
    const FeedbackInbox::Item other = item({Shot{}});
    // The card is removed first: declining must still drop the item and log.
    m_board->remove(other.manifest.id);
    const LogCapture again;
    m_actions->decline(other);
    EXPECT_TRUE(m_inbox->items().isEmpty());
    EXPECT_TRUE(again.contains("inbox: package declined"));
}

TEST_F(EditsActionsTest, OpeningAFileReceivesItOrSaysWhyNot)
{
    QString id;
    const QString file = path("edits.tolvanfeedback");
    writeFile(file, shots(invite(), {overview(), Shot{}, Shot{}}, &id));
    // An overview and two shots are announced as 3 screenshots, and the window opens on the inbox
    // tab.
    m_actions->receivePackage(file);
    EXPECT_TRUE(m_alerts.isEmpty());
    EXPECT_EQ(m_toasts, (QList<Shown>{{"Edits from Rita: 3 screenshots", 2}}));
    ASSERT_TRUE(m_actions->window());
    EXPECT_TRUE(m_actions->window()->isVisible());
    EXPECT_EQ(m_actions->boardView()->tab(), BoardView::Tab::inbox);
    // Closed so that each bad case can check that the window stays hidden.
    m_actions->window()->close();

    // Bad files: refused with a sentence, and no window opens.
    const QString fifo = path("pipe.tolvanfeedback");
    // A FIFO with no writer: the call must come back with the alert.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = path("huge.tolvanfeedback");
    {
        QFile big(huge);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Grows the file to 30 MiB of zeros, which is also refused as damaged.
        ASSERT_TRUE(big.resize(30 * 1024 * 1024));
    }
    // Every bad file except the repeat gets the same damaged-package sentence.
    const QString damaged = FeedbackPackage::Failure::of(FeedbackPackage::Failure::Kind::damaged).message();
    struct Case {
        const char* name;
        QString path;
        QString informative;
    };
    const QList<Case> cases{
        {"again", file, FeedbackInbox::Refusal{FeedbackInbox::Refusal::Kind::already}.message()},
        {"a pipe", fifo, damaged},
        {"30 MB", huge, damaged},
        {"missing", path("gone.tolvanfeedback"), damaged},
        {"a folder", path("session"), damaged},
    };
    // The same file opened again is refused as already received, since opening it recorded its id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_alerts.clear();
        m_toasts.clear();
        m_actions->receivePackage(c.path);
        ASSERT_EQ(m_alerts.size(), 1);
        EXPECT_EQ(m_alerts[0].message, "These edits cannot be opened");
        EXPECT_EQ(m_alerts[0].informative, c.informative);
        EXPECT_TRUE(m_toasts.isEmpty());
        EXPECT_FALSE(m_actions->window()->isVisible());
    }
}

} // namespace
} // namespace tolvan::test
