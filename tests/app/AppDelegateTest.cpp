// The delegate on a computer where no desktop answers: the launch runs its
// steps in order, the trigger stays off and says why, a trigger over a modal
// dialog ends it first, links reach the router and the quit is the log's
// last line.
#include "app/AppDelegate.h"
#include "capture/ScreenshotService.h"
#include "capture/TriggerMonitor.h"
#include "core/PermissionWatcher.h"
#include "core/Preferences.h"
#include "session/SkillWriter.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

// The first entry that starts with `prefix`; -1 when none does.
qsizetype indexOf(const QStringList& entries, const QString& prefix)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(prefix))
            return i;
    return -1;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class AppDelegateTest : public ::testing::Test {
protected:
    // No X server: no key events, no screen, no accessibility.
    test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
};

} // namespace

TEST_F(AppDelegateTest, LaunchRunsInOrderAndQuitIsTheLastLine)
{
    const QString project = test::homeDir() + "/launch-project";
    const QString skill = project + "/.claude/skills/tolvan/SKILL.md";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(skill).path()));
    {
        QFile file(skill);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!-- tolvan-skill v0 -->\nold instructions\n");
    }
    Preferences::shared().selectProject(project);
    Preferences::shared().setVoiceEnabled(false);
    Preferences::shared().setShareStats(false);

    test::LogCapture log;
    {
        AppDelegate delegate;
        EXPECT_EQ(AppDelegate::current(), nullptr) << "set when launching starts, not before";
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(AppDelegate::current(), &delegate);

        const QStringList entries = log.entries();
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_TRUE(entries.first().startsWith("INFO app: === Tolvan ")) << entries.first().toStdString();
        const qsizetype settings = indexOf(entries, "INFO settings: trigger=");
        const qsizetype notStarted = entries.indexOf("INFO trigger: not started: no accessibility permission");
        const qsizetype updated = indexOf(entries, "INFO output: skill updated to v");
        EXPECT_GE(settings, 0);
        EXPECT_GT(notStarted, settings);
        EXPECT_GT(updated, notStarted) << entries.join('\n').toStdString();
        EXPECT_EQ(indexOf(entries, "INFO trigger: listening:"), -1);
        EXPECT_FALSE(delegate.monitor().isListening());
        EXPECT_FALSE(delegate.deleteMonitor().isListening());
        EXPECT_EQ(readText(skill), SkillWriter::bundled(QString(SkillWriter::mainTemplate)).value_or("missing"));

        // Granting accessibility later goes through the watcher's callback.
        EXPECT_TRUE(bool(delegate.permissions().onAccessibilityGranted));

        delegate.applicationWillTerminate();
        delegate.applicationWillTerminate();
        // Whatever the event loop still had to do, and the delegate's end,
        // logs nothing after the quit.
        waitUntil([] { return false; }, 200);
    }
    const QStringList lines = log.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("[INFO] app: quit")) << lines.last().toStdString();
    EXPECT_EQ(log.entries().count("INFO app: quit"), 1);
}

TEST_F(AppDelegateTest, TriggerOverAModalDialogEndsItUnansweredThenShoots)
{
    AppDelegate delegate;
    QMessageBox box(QMessageBox::Question, "Project", "Switch the project?", QMessageBox::Yes | QMessageBox::No);
    test::LogCapture log;
    QTimer::singleShot(50, &box, [&] { delegate.triggerFired(false); });
    const int result = box.exec();
    EXPECT_EQ(box.clickedButton(), nullptr);
    EXPECT_NE(result, QMessageBox::Yes);
    EXPECT_NE(result, QMessageBox::No);
    const QStringList entries = log.entries();
    const qsizetype closing = entries.indexOf("INFO capture: trigger over a modal alert → closing it");
    ASSERT_GE(closing, 0) << entries.join('\n').toStdString();
    // Nothing is pinned, so the trigger asks for a free selection.
    EXPECT_EQ(entries.indexOf("INFO capture: request: interactive"), closing + 1) << entries.join('\n').toStdString();
}

TEST_F(AppDelegateTest, LinksAndPackagesReachTheRouterInOrder)
{
    AppDelegate delegate;
    QStringList routed;
    delegate.router().acceptInvite = [&](const QString& text) { routed << "invite " + text; };
    delegate.router().receivePackage = [&](const QString& path) { routed << "package " + path; };
    delegate.open({QUrl("tolvan:invite?x=1"), QUrl::fromLocalFile("/tmp/a.TOLVANFEEDBACK"), QUrl("https://example.com"),
                   QUrl::fromLocalFile("/tmp/b.tolvanfeedback")});
    EXPECT_EQ(routed, (QStringList{"invite tolvan:invite?x=1", "package /tmp/b.tolvanfeedback"}));
}
