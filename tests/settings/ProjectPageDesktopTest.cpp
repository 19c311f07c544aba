// The Project page in the settings view on a real X server, grabbed from
// the server in both palettes: with a project and a cleanup result, and as
// "Files" for the chat.
#include "settings/ProjectPage.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsRow.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <QPushButton>
#include <QWindow>

namespace tolvan {
namespace {

class ProjectPageDesktopTest : public test::SettingsFixture {};

TEST_F(ProjectPageDesktopTest, PicturesFromTheServer)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    prefs.setProjectPath(test::homeDir() + QStringLiteral("/code/shop"));
    prefs.setSaveDirectoryPath(test::homeDir() + QStringLiteral("/Pictures/Tolvan"));
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        for (const char* agent : {"claudeCode", "chat"}) {
            prefs.setAgentRaw(QString::fromLatin1(agent));
            SettingsView view(sources(), SettingsView::Page::project);
            view.show();
            ASSERT_TRUE(test::waitUntil([&] {
                QCoreApplication::processEvents();
                return view.isVisible() && view.windowHandle() && view.windowHandle()->isExposed();
            }));
            auto* page = qobject_cast<ProjectPage*>(view.content());
            ASSERT_TRUE(page);
            const bool chat = QString::fromLatin1(agent) == QStringLiteral("chat");
            if (!chat) {
                qobject_cast<QPushButton*>(page->cleanedRow()->control())->click();
                page = qobject_cast<ProjectPage*>(view.content());
            }
            settle();
            const QString name = QStringLiteral("project-page-%1-%2")
                                     .arg(chat ? QStringLiteral("files") : QStringLiteral("project"),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            const test::WindowShot shot = test::WindowShot::take(view, name, QStringLiteral("/tmp/settings-png"));
            EXPECT_FALSE(shot.blank()) << name.toStdString();
            test::expectTextsFit(view);
            test::expectControls(view, chat ? QStringList{QStringLiteral("saveGroup")}
                                            : QStringList{QStringLiteral("projectGroup"), QStringLiteral("saveGroup"),
                                                          QStringLiteral("cleanupGroup"),
                                                          QStringLiteral("moveReadToTrash")});
            EXPECT_EQ(view.header()->text(), chat ? QStringLiteral("Files") : QStringLiteral("Project"));
            view.close();
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
