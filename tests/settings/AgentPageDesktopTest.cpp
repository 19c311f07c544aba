// The Agent page in the settings view on a real X server, grabbed from the
// server in both palettes: the agent with its note and skill row, and the
// chat; at the top and scrolled to the end.
#include "session/SkillWriter.h"
#include "settings/AgentCard.h"
#include "settings/AgentPage.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsGroup.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/WindowShot.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace tolvan {
namespace {

class AgentPageDesktopTest : public test::SettingsFixture {};

TEST_F(AgentPageDesktopTest, PicturesFromTheServer)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    const QString project = dir.filePath(QStringLiteral("shop"));
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_TRUE(SkillWriter::install(project, Agent::claudeCode));
    prefs.setProjectPath(project);
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(test::settingsPalette(dark));
        for (const char* agent : {"claudeCode", "codex", "chat"}) {
            prefs.setAgentRaw(QString::fromLatin1(agent));
            SettingsView view(sources(), SettingsView::Page::agent);
            view.show();
            ASSERT_TRUE(test::waitUntil([&] {
                QCoreApplication::processEvents();
                return view.isVisible() && view.windowHandle() && view.windowHandle()->isExposed();
            }));
            settle();
            auto* page = qobject_cast<AgentPage*>(view.content());
            ASSERT_TRUE(page);
            for (const bool end : {false, true}) {
                QScrollBar* bar = view.detail()->verticalScrollBar();
                bar->setValue(end ? bar->maximum() : 0);
                settle();
                const QString name = QStringLiteral("agent-page-%1-%2-%3")
                                         .arg(QString::fromLatin1(agent), end ? QStringLiteral("end") : QStringLiteral("top"),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                const test::WindowShot shot = test::WindowShot::take(view, name, QStringLiteral("/tmp/settings-png"));
                EXPECT_FALSE(shot.blank()) << name.toStdString();
                test::expectControls(view, {end ? QStringLiteral("afterGroup") : QStringLiteral("agentIntro")});
            }
            test::expectTextsFit(view);
            view.detail()->verticalScrollBar()->setValue(0);
            settle();
            // Five cards side by side within the pane, the page no wider than it.
            EXPECT_LE(page->width(), view.detail()->viewport()->width() - 2 * 28);
            int left = -1;
            for (AgentCard* card : page->cards()) {
                EXPECT_GT(card->x(), left);
                left = card->x() + card->width();
                EXPECT_EQ(card->isSelected(), toString(card->agent()) == QString::fromLatin1(agent));
            }
            EXPECT_LE(left, page->width());
            view.close();
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tolvan
