// The tips after real shots in the built program: the first shot's hint
// comes a moment after the shot is saved, and the read tip follows a later
// shot once the agent has read a session of the project. The settings file
// shows when each tip was handled.
#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"
#include "support/ShotHands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

class ShotTipsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(QFileInfo(test::tolvanProgram()).isExecutable()) << test::tolvanProgram().toStdString();
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        project = home + "/proj";
    }
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString settingsFile() const { return home + "/.config/Tolvan/Tolvan.conf"; }
    QString log() const
    {
        QFile file(home + "/.local/state/Tolvan/tolvan.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The flags as the program wrote them.
    std::pair<bool, bool> flags() const
    {
        const Preferences prefs(settingsFile());
        return {prefs.hintAfterShotShown(), prefs.hintAfterReadShown()};
    }
    qsizetype saved() const { return log().count("[INFO] output: saved"); }

    // Double tap, drag, Return; returns once the image is saved.
    void shoot(QPoint from, QPoint to)
    {
        const qsizetype shown = log().count("overlay shown"), before = saved();
        ASSERT_TRUE(hands.shoot(from, to, [&] { return log().count("overlay shown") > shown; })) << "no overlay";
        ASSERT_TRUE(waitUntil([&] { return saved() > before; }, 20000)) << log().toStdString();
    }

    QTemporaryDir temp;
    QString home, project;
    QProcess app;
    test::ShotHands hands;
};

} // namespace

TEST_F(ShotTipsDesktopTest, TheFirstShotHintThenTheReadTip)
{
    {
        Preferences prefs(settingsFile());
        prefs.selectProject(project);
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
    }
    // A session the agent has already read.
    ASSERT_TRUE(QDir().mkpath(project + "/.screenshots/2026-05-01_1000"));
    QFile mark(project + "/.screenshots/2026-05-01_1000/.read");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();

    ASSERT_TRUE(hands.ok());
    app.setProcessEnvironment(test::privateHomeEnvironment(home, home + "/runtime"));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(test::tolvanProgram(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return log().contains("[INFO] trigger: listening:"); }, 15000)) << log().toStdString();
    EXPECT_EQ(flags(), std::pair(false, false));

    shoot(QPoint(160, 140), QPoint(440, 360));
    QElapsedTimer sinceSaved;
    sinceSaved.start();
    ASSERT_TRUE(waitUntil([&] { return flags().first; }, 8000));
    EXPECT_GE(sinceSaved.elapsed(), 2000) << "the hint waits for the shot's own message";
    EXPECT_EQ(flags(), std::pair(true, false)) << "one tip per shot";

    shoot(QPoint(200, 200), QPoint(300, 280));
    EXPECT_TRUE(waitUntil([&] { return flags().second; }, 8000));
}
