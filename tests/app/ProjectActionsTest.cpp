// The mode, project and skill actions over real folders: a settings file, a
// session store and skill files in temporary projects, the real alerts (on
// the offscreen screen) and a folder panel the test answers.
#include "app/ModalClose.h"
#include "app/ProjectActions.h"
#include "support/ManualClock.h"
#include "core/Preferences.h"
#include "core/Toast.h"
#include "platform/Trash.h"
#include "platform/WindowFocus.h"
#include "platform/XdgPaths.h"
#include "session/SessionStore.h"
#include "session/SkillWriter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

class ProjectActionsTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Members are built in declaration order, so the settings, clock and trash exist before the
    // session store and the actions that take them.
    Preferences prefs{temp.filePath(QStringLiteral("Tolvan.conf"))};
    test::ManualClock clock;
    const Trash trash{};
    SessionStore sessions{prefs, clock, trash};
    // The actions read this flag through the lambda; tests set it to stand for a shot under way.
    bool capturing = false;
    ProjectActions actions{prefs, sessions, [this] { return capturing; }, nullptr};
    QList<std::pair<QString, double>> toasts;
    // Every folder panel requested is recorded here; panelAnswer is handed back to it, and an
    // empty answer means the panel was cancelled.
    QList<ProjectActions::FolderPanel> panels;
    std::optional<QString> panelAnswer;

    void SetUp() override
    {
        // The data folder is made before any session is stored; a true result from the call stops
        // the test.
        ASSERT_FALSE(XdgPaths::makePrivateDir(XdgPaths::dataHome()));
        // Toasts are recorded instead of shown; TearDown clears the presenter so that nothing
        // writes into a fixture already gone.
        Toast::setPresenter([this](const QString& text, double seconds) { toasts.append({text, seconds}); });
        // The runner answers at once, so each action that opens a panel has finished by the time
        // its call returns.
        actions.setPanelRunner([this](const ProjectActions::FolderPanel& panel, auto done) {
            panels.append(panel);
            done(panelAnswer);
        });
    }
    void TearDown() override { Toast::setPresenter({}); }

    QString folder(const QString& name)
    {
        const QString path = temp.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString skillFile(const QString& project) const { return project + "/.claude/skills/tolvan/SKILL.md"; }
    // Clicks the open alert's button with this text.
    static void answer(QMessageBox* box, const QString& button)
    {
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) {
                b->click();
                // Lets the alert act on the click before the caller's next check runs.
                QCoreApplication::processEvents();
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }
    // A session with one image in the current project.
    QString shot()
    {
        // A one-image session stored under the current project; on failure the empty string it
        // returns makes later comparisons fail.
        const auto saved = sessions.addImage("image", QStringLiteral("webp"), {});
        EXPECT_TRUE(saved.has_value());
        return saved ? saved->directory : QString();
    }
};

TEST_F(ProjectActionsTest, IslandModeSwitchTogglesAndSaysSo)
{
    int announced = 0;
    QObject::connect(&sessions, &SessionStore::changed, &sessions, [&announced] { ++announced; });
    // From the default mode the first switch turns review on and the next one turns it off; each
    // switch shows a three-second toast and signals a change.
    actions.switchModeFromIsland();
    EXPECT_EQ(prefs.mode(), AppMode::review);
    EXPECT_TRUE(prefs.modeChosen());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0], std::pair(QStringLiteral("Review mode is on: edits on someone else's work"), 3.0));
    actions.switchModeFromIsland();
    EXPECT_EQ(prefs.mode(), AppMode::build);
    EXPECT_EQ(toasts.last(), std::pair(QStringLiteral("Build mode is on: your own projects"), 3.0));
    EXPECT_EQ(announced, 2);
    // A stored mode that is no mode counts as build.
    prefs.setModeRaw(QStringLiteral("Review"));
    actions.switchModeFromIsland();
    EXPECT_EQ(prefs.mode(), AppMode::review);
}

TEST_F(ProjectActionsTest, OfferTextsPerAgent)
{
    const QString shop = QStringLiteral("/work/shop");
    const auto claude = ProjectActions::offerTexts(QStringLiteral("claudeCode"), shop);
    ASSERT_TRUE(claude);
    EXPECT_EQ(claude->message, QString::fromUtf8("Add /tolvan to Claude Code in «shop»?"));
    EXPECT_EQ(claude->accept, QStringLiteral("Add /tolvan"));
    EXPECT_EQ(claude->decline, QStringLiteral("Not now"));
    EXPECT_EQ(claude->informative,
              QStringLiteral("Then type /tolvan in Claude Code, and it reads every screenshot of the session with "
                             "your notes. Tolvan will create .claude/skills/tolvan/SKILL.md and, if the project uses "
                             "git, add .screenshots/ to .gitignore so screenshots never get committed."));
    // An agent name that is not known gets the same texts as Claude Code.
    EXPECT_EQ(ProjectActions::offerTexts(QStringLiteral("bogus"), shop), claude);

    // A trailing slash on the path still yields the folder name "shop".
    const auto codex = ProjectActions::offerTexts(QStringLiteral("codex"), shop + "/");
    ASSERT_TRUE(codex);
    EXPECT_EQ(codex->message, QString::fromUtf8("Add $tolvan to Codex in «shop»?"));
    EXPECT_EQ(codex->accept, QStringLiteral("Add $tolvan"));
    EXPECT_TRUE(codex->informative.endsWith(QStringLiteral("\n\n") + *commandAlternative(Agent::codex)));
    EXPECT_TRUE(codex->informative.contains(QStringLiteral(".agents/skills/tolvan/SKILL.md")));

    const auto other = ProjectActions::offerTexts(QStringLiteral("other"), shop);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->message, QString::fromUtf8("Add /tolvan to «shop»?"));
    EXPECT_TRUE(other->informative.startsWith(QStringLiteral("Then type /tolvan in your editor, and")));
    // The chat agent has no skill to offer, so no texts at all.
    EXPECT_FALSE(ProjectActions::offerTexts(QStringLiteral("chat"), shop));

    // Names from the disk: a very long one is cut to one line, a
    // right-to-left one is kept apart from the sentence.
    const auto longName = ProjectActions::offerTexts(QStringLiteral("claudeCode"),
                                                     QStringLiteral("/work/") + QString(10000, QLatin1Char('a')));
    ASSERT_TRUE(longName);
    // A name of 10000 characters is cut to a message under 140 characters, ending in an ellipsis
    // (U+2026).
    EXPECT_LT(longName->message.size(), 140);
    EXPECT_TRUE(longName->message.contains(QChar(0x2026)));
    const auto lined = ProjectActions::offerTexts(QStringLiteral("claudeCode"), QStringLiteral("/work/a\nb"));
    EXPECT_FALSE(lined->message.contains(QLatin1Char('\n')));
    const QString hebrew = QString::fromUtf8("\xd7\x97\xd7\xa0\xd7\x95\xd7\xaa"); // a shop, in Hebrew
    const auto rtl = ProjectActions::offerTexts(QStringLiteral("claudeCode"), QStringLiteral("/work/") + hebrew);
    // The name is wrapped in the Unicode isolate marks U+2068 and U+2069, so its direction cannot
    // reorder the sentence around it.
    const QString isolated = QChar(0x2068) + hebrew + QChar(0x2069);
    EXPECT_EQ(rtl->message, QString::fromUtf8("Add /tolvan to Claude Code in «") + isolated + QString::fromUtf8("»?"));
}

TEST_F(ProjectActionsTest, SwitchingProjectsOffersTheSkillOnlyWhileItIsMissing)
{
    const QString shop = folder(QStringLiteral("shop"));
    // No project: cleared, and the next shot starts a new session.
    const QString first = shot();
    // With no project the setting is cleared and nothing is offered, and the next shot opens a new
    // session directory.
    actions.switchProject(std::nullopt);
    EXPECT_FALSE(prefs.projectURL());
    EXPECT_FALSE(actions.openAlert());
    EXPECT_NE(shot(), first);

    actions.switchProject(shop);
    EXPECT_EQ(prefs.projectURL(), shop);
    QMessageBox* box = actions.openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QString::fromUtf8("Add /tolvan to Claude Code in «shop»?"));
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Add /tolvan"));
    // Declining closes the alert and writes no skill file.
    answer(box, QStringLiteral("Not now"));
    EXPECT_FALSE(actions.openAlert());
    EXPECT_FALSE(QFile::exists(skillFile(shop)));

    // The same project again: to the front of the recent ones, offered again.
    const QString other = folder(QStringLiteral("other"));
    actions.switchProject(other);
    answer(actions.openAlert(), QStringLiteral("Not now"));
    // Coming back to a project after declining it puts the project first among the recent ones and
    // offers the skill again.
    actions.switchProject(shop);
    EXPECT_EQ(prefs.recentProjects().value(0), shop);
    answer(actions.openAlert(), QStringLiteral("Add /tolvan"));
    EXPECT_TRUE(QFile::exists(skillFile(shop)));
    // Installed: never offered again.
    actions.switchProject(shop);
    EXPECT_FALSE(actions.openAlert());

    // A file of the user's own, or the chat agent: no offer either.
    const QString own = folder(QStringLiteral("own"));
    QDir().mkpath(own + "/.claude/skills/tolvan");
    QFile file(skillFile(own));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my own instructions\n");
    file.close();
    // A file already at the skill's path, even one not written by the program, counts as
    // installed.
    actions.switchProject(own);
    EXPECT_FALSE(actions.openAlert());
    prefs.setAgentRaw(QStringLiteral("chat"));
    actions.switchProject(folder(QStringLiteral("chatty")));
    EXPECT_FALSE(actions.openAlert());
}

TEST_F(ProjectActionsTest, ATriggerClosingTheOfferInstallsNothing)
{
    const QString shop = folder(QStringLiteral("shop"));
    actions.offerSkill(shop);
    ASSERT_TRUE(actions.openAlert());
    // Closes the alert the way a trigger does; the events are processed so the close has finished
    // before the checks below.
    EXPECT_TRUE(ModalClose::closeAll());
    QCoreApplication::processEvents();
    EXPECT_FALSE(actions.openAlert());
    EXPECT_FALSE(QFile::exists(skillFile(shop)));
}

TEST_F(ProjectActionsTest, AFailedInstallIsLoggedAndShown)
{
    test::LogCapture log;
    // The folder was never made, so the install fails with projectMissing in the log and an alert,
    // which is answered so no box is left open.
    actions.installSkill(temp.filePath(QStringLiteral("gone")));
    EXPECT_TRUE(log.contains(QStringLiteral("skill install failed: projectMissing")))
        << log.entries().join('\n').toStdString();
    QMessageBox* box = actions.openAlert();
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->text().isEmpty());
    answer(box, QStringLiteral("OK"));
}

TEST_F(ProjectActionsTest, ChoosingAProjectThroughThePanel)
{
    const QString shop = folder(QStringLiteral("shop"));
    prefs.selectProject(shop);
    // The panel is empty here, so it counts as a cancel and the project stays as it was.
    actions.chooseProject();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].message, QStringLiteral("Choose the project folder — the one your coding agent works in"));
    EXPECT_EQ(panels[0].prompt, QStringLiteral("Choose"));
    EXPECT_EQ(panels[0].startIn, shop);
    EXPECT_EQ(prefs.projectURL(), shop); // cancelled: nothing changes
    EXPECT_FALSE(actions.openAlert());

    const QString other = folder(QStringLiteral("other"));
    panelAnswer = other;
    actions.chooseProject();
    EXPECT_EQ(prefs.projectURL(), other);
    EXPECT_EQ(prefs.recentProjects().value(0), other);
    answer(actions.openAlert(), QStringLiteral("Not now"));
}

TEST_F(ProjectActionsTest, MovingTheLastSession)
{
    const QString shop = folder(QStringLiteral("shop"));
    const QString other = folder(QStringLiteral("other"));
    prefs.selectProject(shop);
    test::LogCapture log;

    // No session yet, or a shot under way: nothing happens.
    actions.moveLastSession(other);
    EXPECT_EQ(prefs.projectURL(), shop);
    const QString session = shot();
    capturing = true;
    actions.moveLastSession(other);
    EXPECT_TRUE(QDir(session).exists());
    capturing = false;

    // The folder went away before the move: logged, an alert, nothing else.
    actions.moveLastSession(temp.filePath(QStringLiteral("gone")));
    const QStringList lines = log.entries();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString& line) { return line.contains(QStringLiteral("session move failed: ")); }))
        << lines.join('\n').toStdString();
    ASSERT_TRUE(actions.openAlert());
    answer(actions.openAlert(), QStringLiteral("OK"));
    EXPECT_TRUE(QDir(session).exists());
    EXPECT_EQ(prefs.projectURL(), shop);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("gone")))); // not made anew

    // Through the panel, into the other project.
    panelAnswer = other;
    // The panel starts in the current project; answered with the other folder, the session moves
    // there and that folder becomes the project.
    actions.moveLastSessionToChosenFolder();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].message, QStringLiteral("Choose the project to move the last session into"));
    EXPECT_EQ(panels[0].prompt, QStringLiteral("Move"));
    EXPECT_EQ(panels[0].startIn, shop); // the current project
    EXPECT_FALSE(QDir(session).exists());
    EXPECT_TRUE(QDir(other + "/.screenshots").exists());
    EXPECT_EQ(prefs.projectURL(), other);
    // The clipboard holds nothing of this shot here.
    EXPECT_TRUE(log.contains(QStringLiteral("clipboard: changed since the shot — left as is")));
    answer(actions.openAlert(), QStringLiteral("Not now")); // the skill offer for the new project
}

} // namespace
