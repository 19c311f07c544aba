// The Project page over a real settings file in the test's private home:
// the groups by agent, the project and save-folder rows, the cleanup age,
// "Move to the Trash" over real read sessions, and the save-folder chooser.
#include "session/Session.h"
#include "settings/ProjectPage.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsRow.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>

namespace tolvan {
namespace {

TEST(ProjectPageTexts, ProjectRowAndCleanedNote)
{
    const QString home = test::homeDir();
    struct Case {
        std::optional<QString> project;
        QString title;
        QString detail;
    };
    for (const Case& c : {
             Case{std::nullopt, "No project", "Screenshots go to the folder below"},
             Case{home + "/code/shop", "shop", "~/code/shop/.screenshots"},
             Case{home + "/code/shop/", "shop", "~/code/shop/.screenshots"},
             Case{"/srv/shop", "shop", "/srv/shop/.screenshots"},
             Case{home + "-other/shop", "shop", home + "-other/shop/.screenshots"},
             Case{home + "/my\nshop", "my\nshop", "~/my\nshop/.screenshots"},
         }) {
        EXPECT_EQ(ProjectPage::projectTitle(c.project), c.title) << c.detail.toStdString();
        EXPECT_EQ(ProjectPage::projectDetail(c.project), c.detail);
    }
    EXPECT_EQ(ProjectPage::cleanedNote(0), QStringLiteral("0 folders moved to the Trash."));
    EXPECT_EQ(ProjectPage::cleanedNote(12), QStringLiteral("12 folders moved to the Trash."));
}

class ProjectPageTest : public test::SettingsFixture {
protected:
    int chooses = 0;
    QStringList panelsStartingIn;
    // The answer the folder panel gives next; none: cancelled.
    std::optional<QString> answer;

    std::unique_ptr<SettingsView> open()
    {
        SettingsView::Sources s = sources();
        s.actions.onChooseProject = [this] { ++chooses; };
        s.chooseFolder = [this](const QString& startIn, auto done) {
            panelsStartingIn.append(startIn);
            done(answer);
        };
        return std::make_unique<SettingsView>(std::move(s), SettingsView::Page::project);
    }
    static ProjectPage& page(SettingsView& view) { return *qobject_cast<ProjectPage*>(view.content()); }
    static QStringList groups(ProjectPage& page)
    {
        QStringList titles;
        for (SettingsGroup* group : {page.projectGroup(), page.saveGroup(), page.cleanupGroup()})
            if (group)
                titles.append(group->title());
        return titles;
    }
    static SettingsRow* row(const SettingsGroup* group, int index)
    {
        return qobject_cast<SettingsRow*>(group->rows().value(index));
    }
    // A session folder of one image whose read mark the agent wrote now.
    static QString readSession(const QString& root, const QString& name, bool read = true)
    {
        const QString folder = root + "/" + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        const QDateTime created = QDateTime::currentDateTimeUtc().addDays(-2);
        Session record{.id = name, .createdAt = created};
        record.entries.append(
            SessionEntry{.index = 1, .file = SessionEntry::fileName(1, "webp"), .capturedAt = created});
        QFile json(folder + "/session.json");
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(record.toJson()).toJson());
        json.close();
        if (read) {
            QFile mark(folder + "/.read");
            EXPECT_TRUE(mark.open(QIODevice::WriteOnly));
        }
        return folder;
    }
};

TEST_F(ProjectPageTest, GroupsFollowTheAgent)
{
    const auto view = open();
    ProjectPage& p = page(*view);
    EXPECT_EQ(groups(p), (QStringList{"Project", "Without a project", "Old screenshots"}));
    prefs.setAgentRaw(QStringLiteral("chat"));
    EXPECT_EQ(groups(p), QStringList{"Without a project"});
    EXPECT_EQ(view->header()->text(), QStringLiteral("Files"));
    prefs.setAgentRaw(QStringLiteral("bogus"));
    EXPECT_EQ(groups(p), (QStringList{"Project", "Without a project", "Old screenshots"}));
}

TEST_F(ProjectPageTest, ProjectAndSaveFolderRows)
{
    prefs.setSaveDirectoryPath(test::homeDir() + "/Pictures/Tolvan");
    const auto view = open();
    ProjectPage& p = page(*view);
    SettingsRow* project = row(p.projectGroup(), 0);
    EXPECT_EQ(project->titleLabel()->text(), QStringLiteral("No project"));
    EXPECT_EQ(project->detailLabel()->text(), QStringLiteral("Screenshots go to the folder below"));
    EXPECT_EQ(p.projectGroup()->footer()->text(),
              QStringLiteral("Forgot to switch? The menu moves the last session to another project."));
    qobject_cast<QPushButton*>(project->control())->click();
    EXPECT_EQ(chooses, 1);
    EXPECT_EQ(row(p.saveGroup(), 0)->titleLabel()->text(), QStringLiteral("Save to"));
    EXPECT_EQ(row(p.saveGroup(), 0)->detailLabel()->text(), QStringLiteral("~/Pictures/Tolvan"));

    // Chosen elsewhere: the page follows.
    prefs.setProjectPath(test::homeDir() + "/code/shop");
    project = row(p.projectGroup(), 0);
    EXPECT_EQ(project->titleLabel()->text(), QStringLiteral("shop"));
    EXPECT_EQ(project->detailLabel()->text(), QStringLiteral("~/code/shop/.screenshots"));
}

TEST_F(ProjectPageTest, CleanupAgeIsStoredAndAnotherShowsNoChoice)
{
    const auto view = open();
    ProjectPage& p = page(*view);
    EXPECT_EQ(p.cleanupPicker()->currentText(), QStringLiteral("After 7 days"));
    p.cleanupPicker()->setCurrentIndex(p.cleanupPicker()->findText(QStringLiteral("Never")));
    EXPECT_EQ(prefs.cleanReadAfterDays(), 0);
    p.cleanupPicker()->setCurrentIndex(p.cleanupPicker()->findText(QStringLiteral("After 30 days")));
    EXPECT_EQ(prefs.cleanReadAfterDays(), 30);
    prefs.setCleanReadAfterDays(3);
    EXPECT_EQ(p.cleanupPicker()->currentIndex(), -1);
    EXPECT_EQ(prefs.cleanReadAfterDays(), 3);
}

TEST_F(ProjectPageTest, MoveToTheTrashTakesEveryReadFolderAndSaysHowMany)
{
    const QString project = test::homeDir() + "/trash-project";
    const QString sessions = project + "/.screenshots";
    prefs.setProjectPath(project);
    prefs.setCleanReadAfterDays(0); // "never" for the periodic run; the button still works
    const auto view = open();
    ProjectPage& p = page(*view);
    EXPECT_EQ(p.cleanedRow()->titleLabel()->text(), QStringLiteral("Everything read so far"));
    EXPECT_FALSE(p.cleanedRow()->detailLabel());

    auto press = [&p] {
        qobject_cast<QPushButton*>(p.cleanedRow()->control())->click();
        settle();
    };
    press();
    EXPECT_EQ(p.cleanedRow()->detailLabel()->text(), QStringLiteral("0 folders moved to the Trash."));

    const QString first = readSession(sessions, "2025-03-01_1000");
    const QString second = readSession(sessions, "2025-03-02_1000");
    const QString unread = readSession(sessions, "2025-03-03_1000", false);
    press();
    EXPECT_EQ(p.cleanedRow()->detailLabel()->text(), QStringLiteral("2 folders moved to the Trash."));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(unread));

    // The line stays with the window, also when the page is built again.
    view->showPage(QStringLiteral("general"));
    view->showPage(QStringLiteral("project"));
    EXPECT_EQ(page(*view).cleanedRow()->detailLabel()->text(), QStringLiteral("2 folders moved to the Trash."));
}

TEST_F(ProjectPageTest, SaveFolderChooserStoresAndLogsOnlyAChoice)
{
    const QString before = test::homeDir() + "/Pictures/Tolvan";
    prefs.setSaveDirectoryPath(before);
    const auto view = open();
    ProjectPage& p = page(*view);
    auto* choose = qobject_cast<QPushButton*>(row(p.saveGroup(), 0)->control());

    {
        test::LogCapture log;
        choose->click(); // cancelled
        EXPECT_EQ(panelsStartingIn, QStringList{before});
        EXPECT_EQ(prefs.saveDirectoryPath(), before);
        EXPECT_TRUE(log.entries().filter(QStringLiteral("save folder")).isEmpty());
    }
    struct Case {
        QString folder;
        QString line;
    };
    for (const Case& c : {
             Case{test::homeDir() + "/Shots", "INFO settings: save folder → ~/Shots"},
             Case{"/srv/shots", "INFO settings: save folder → /srv/shots"},
             // A line break in a name cannot forge a second log line.
             Case{test::homeDir() + "/a\nINFO settings: forged", "INFO settings: save folder → ~/a\\nINFO settings: forged"},
         }) {
        answer = c.folder;
        test::LogCapture log;
        p.chooseDirectory();
        EXPECT_EQ(prefs.saveDirectoryPath(), c.folder);
        EXPECT_EQ(log.entries(), QStringList{c.line});
    }
    EXPECT_EQ(row(page(*view).saveGroup(), 0)->detailLabel()->text(), QStringLiteral("~/a\nINFO settings: forged"));
}

} // namespace
} // namespace tolvan
