// The walkthrough's role, agent and project pages over a real settings file
// and real skill files in a temporary project folder.
#include "session/Agent.h"
#include "session/SkillWriter.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsRow.h"
#include "settings/WelcomeChoice.h"
#include "settings/WelcomeView.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QPushButton>

namespace tolvan {
namespace {

using S = OnboardingStep;

class WelcomeStartPagesTest : public test::SettingsFixture {
protected:
    QStringList installs;
    int chooses = 0;

    WelcomeView::Sources welcomeSources()
    {
        WelcomeView::Sources s;
        s.preferences = &prefs;
        s.permissions = watcher.get();
        s.actions.onChooseProject = [this] { ++chooses; };
        s.actions.onInstallSkill = [this](const QString& folder) {
            installs.append(folder);
            ASSERT_TRUE(SkillWriter::install(folder, *fromString<Agent>(prefs.agentRaw())));
        };
        return s;
    }
    static QList<welcome::Choice*> choices(const WelcomeView& view)
    {
        return view.page()->findChildren<welcome::Choice*>();
    }
    static QStringList rowTitles(const WelcomeView& view)
    {
        QStringList titles;
        for (const SettingsRow* row : view.page()->findChildren<SettingsRow*>())
            titles.append(row->titleLabel()->text());
        return titles;
    }
    static QPushButton* button(const WelcomeView& view, const QString& text)
    {
        for (QPushButton* b : view.page()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QString project()
    {
        const QString folder = dir.filePath(QStringLiteral("shop"));
        QDir().mkpath(folder);
        return folder;
    }
};

TEST_F(WelcomeStartPagesTest, RolePageChoosesTheModeAndTheListFollows)
{
    prefs.setModeRaw(QStringLiteral("xyz"));
    WelcomeView view(welcomeSources(), S::role);
    QList<welcome::Choice*> modes = choices(view);
    ASSERT_EQ(modes.size(), 2);
    EXPECT_TRUE(modes[0]->isSelected()); // any mode but "review" is build
    EXPECT_FALSE(modes[1]->isSelected());

    prefs.setModeRaw(QStringLiteral("build"));
    {
        test::LogCapture log;
        choices(view)[0]->click(); // already selected
        EXPECT_TRUE(prefs.modeChosen());
        for (const QString& entry : log.entries())
            EXPECT_FALSE(entry.contains(QStringLiteral("mode →"))) << entry.toStdString();
    }
    choices(view)[1]->click();
    settle();
    EXPECT_EQ(prefs.mode(), AppMode::review);
    EXPECT_TRUE(choices(view)[1]->isSelected());
    EXPECT_EQ(view.counter()->text(), QStringLiteral("Step 1 of 6"));
}

TEST_F(WelcomeStartPagesTest, AgentPageWritesAndLogsEveryClick)
{
    prefs.setAgentRaw(QStringLiteral("bogus"));
    WelcomeView view(welcomeSources(), S::agent);
    QList<welcome::Choice*> agents = choices(view);
    ASSERT_EQ(agents.size(), 5);
    EXPECT_TRUE(agents[0]->isSelected());
    EXPECT_EQ(agents[0]->titleLabel()->text(), QStringLiteral("Claude Code"));
    EXPECT_EQ(agents[4]->detailLabel()->text(), onboardingLine(Agent::chat));
    EXPECT_EQ(view.steps().size(), 6); // an unknown agent keeps the project step

    test::LogCapture log;
    agents[1]->click();
    settle();
    choices(view)[1]->click();
    settle();
    EXPECT_EQ(prefs.agentRaw(), QStringLiteral("codex"));
    EXPECT_EQ(log.entries().count(QStringLiteral("INFO settings: agent → codex (first steps)")), 2);
    choices(view)[4]->click();
    settle();
    EXPECT_EQ(view.counter()->text(), QStringLiteral("Step 2 of 5"));
}

TEST_F(WelcomeStartPagesTest, ProjectPageRowsFollowTheFolderAgentAndSkill)
{
    WelcomeView view(welcomeSources(), S::project);
    EXPECT_EQ(rowTitles(view), QStringList{QStringLiteral("No folder yet")});
    EXPECT_EQ(view.page()->findChild<SettingsRow*>()->detailLabel(), nullptr);
    ASSERT_TRUE(button(view, QStringLiteral("Choose…")));
    button(view, QStringLiteral("Choose…"))->click();
    EXPECT_EQ(chooses, 1);

    const QString folder = project();
    prefs.setAgentRaw(QStringLiteral("codex"));
    prefs.setProjectPath(folder);
    settle();
    EXPECT_EQ(rowTitles(view), (QStringList{QStringLiteral("shop"), QStringLiteral("The $tolvan command")}));
    ASSERT_TRUE(button(view, QStringLiteral("Another…")));
    ASSERT_TRUE(button(view, QStringLiteral("Add $tolvan")));
    button(view, QStringLiteral("Add $tolvan"))->click();
    settle();
    EXPECT_EQ(installs, QStringList{folder});
    EXPECT_FALSE(button(view, QStringLiteral("Add $tolvan")));
    EXPECT_TRUE(view.page()->findChild<QWidget*>(QStringLiteral("added")));

    // The user's own file counts as added too.
    prefs.setAgentRaw(QStringLiteral("claudeCode"));
    settle();
    ASSERT_TRUE(button(view, QStringLiteral("Add /tolvan")));
    QDir(folder).mkpath(QStringLiteral(".claude/skills/tolvan"));
    QFile own(folder + QStringLiteral("/.claude/skills/tolvan/SKILL.md"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("my own notes\n");
    own.close();
    view.rebuildLater();
    settle();
    EXPECT_FALSE(button(view, QStringLiteral("Add /tolvan")));
    EXPECT_TRUE(view.page()->findChild<QWidget*>(QStringLiteral("added")));

    // The chat agent, reached through a stored step: the folder row only.
    prefs.setAgentRaw(QStringLiteral("chat"));
    settle();
    EXPECT_EQ(rowTitles(view), QStringList{QStringLiteral("shop")});
}

TEST_F(WelcomeStartPagesTest, Pictures)
{
    const QPalette before = QApplication::palette();
    prefs.setProjectPath(project());
    prefs.setAgentRaw(QStringLiteral("codex"));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        for (const S step : {S::role, S::agent, S::project}) {
            WelcomeView view(welcomeSources(), step);
            const QString name = QStringLiteral("welcome-") + toString(step) + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            welcomePicture(view, name);
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
