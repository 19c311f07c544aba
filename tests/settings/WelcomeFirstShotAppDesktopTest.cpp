// The built program in a fresh home with the walkthrough resumed at its last
// page: a double tap, a drag and Return through XTest take a real shot, and
// the page, read from the program's accessibility tree, turns to "Got it"
// with what to do next; Return then finishes the walkthrough.
#include "core/Preferences.h"
#include "platform/AccessibilityTree.h"
#include "platform/Platform.h"
#include "session/SkillWriter.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"
#include "support/ShotHands.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

namespace tolvan {
namespace {

using test::waitUntil;

// Every name in the program's accessibility tree, a bounded walk.
QStringList accessibleNames(AccessibilityTree& tree, qint64 pid)
{
    QStringList names;
    tree.visit([&] {
        const std::optional<AccessibilityTree::Node> app = tree.application(qint32(pid));
        if (!app)
            return;
        QList<AccessibilityTree::Node> queue{*app};
        QSet<AccessibilityTree::Node> seen;
        while (!queue.isEmpty() && seen.size() < 2000) {
            const AccessibilityTree::Node node = queue.takeFirst();
            if (seen.contains(node))
                continue;
            seen.insert(node);
            const QString name = tree.texts(node).name;
            if (!name.isEmpty())
                names.append(name);
            queue.append(tree.children(node));
        }
    });
    return names;
}

TEST(WelcomeFirstShotAppDesktopTest, ARealShotTurnsTheLastPageToGotIt)
{
    if (!test::inDesktopSession())
        GTEST_SKIP() << "runs inside tests/support/desktop-session";
    ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
    std::shared_ptr<AccessibilityTree> tree = Platform::accessibilityTree();
    ASSERT_TRUE(tree->available()) << "the desktop runs an accessibility bus";

    QTemporaryDir temp;
    const QString home = temp.path();
    ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("shop")));
    const QString project = home + "/shop";
    ASSERT_TRUE(SkillWriter::install(project, Agent::claudeCode));
    const QString config = home + "/.config/Tolvan/Tolvan.conf";
    {
        Preferences prefs(config);
        prefs.setModeRaw(QStringLiteral("build"));
        prefs.setAgentRaw(QStringLiteral("claudeCode"));
        prefs.selectProject(project);
        prefs.setHasSeenWelcome(false);
        prefs.setOnboardingStep(QStringLiteral("firstShot"));
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    const QString logPath = home + "/.local/state/Tolvan/tolvan.log";
    const auto logCount = [&](const QString& part) {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count(part) : 0;
    };

    QProcess app;
    QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
    env.insert("TMPDIR", home + "/tmp");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(test::tolvanProgram(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    const auto cleanup = qScopeGuard([&] {
        app.kill();
        app.waitForFinished(5000);
    });
    ASSERT_TRUE(waitUntil([&] { return logCount("trigger: listening:") > 0; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return accessibleNames(*tree, app.processId()).contains("All set"); }, 15000))
        << accessibleNames(*tree, app.processId()).join(" | ").toStdString();

    test::ShotHands hands;
    ASSERT_TRUE(hands.ok());
    ASSERT_TRUE(hands.shoot(QPoint(60, 60), QPoint(260, 200), [&] { return logCount("overlay shown") > 0; }))
        << "no overlay";

    QStringList names;
    ASSERT_TRUE(waitUntil(
        [&] {
            names = accessibleNames(*tree, app.processId());
            return names.contains("Got it");
        },
        20000))
        << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("The screenshot is in the project. Now type /tolvan in Claude Code: it reads every "
                               "screenshot of the session with your notes."))
        << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("/tolvan"));

    // Return on the walkthrough presses Done.
    hands.tapKey(test::ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return Preferences(config).hasSeenWelcome(); }, 10000));
    EXPECT_EQ(Preferences(config).onboardingStep(), QString());
}

} // namespace
} // namespace tolvan
