// A note without a screenshot through the built program: Super+Alt+N opens
// the note bar, the typed words and Return put the note into the project's
// session, also when the stored key is one this version does not know.
#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"
#include "support/ShotHands.h"
#include "support/TestEnvironment.h"
#include "support/TolvanProgram.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace tolvan;
using tolvan::test::waitUntil;

namespace {

constexpr quint32 keySuperL = 0xffeb, keyAltL = 0xffe9, keyN = 0x6e;

class Hands : public tolvan::test::ShotHands {
public:
    // Super+Alt+N, the note key's default.
    void noteKey()
    {
        const quint8 super = keycode(keySuperL), alt = keycode(keyAltL);
        fake(XCB_KEY_PRESS, super);
        fake(XCB_KEY_PRESS, alt);
        tapKey(keyN);
        fake(XCB_KEY_RELEASE, alt);
        fake(XCB_KEY_RELEASE, super);
        sync();
    }
};

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class NoteKeyDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::inDesktopSession())
            GTEST_SKIP() << "runs inside tests/support/desktop-session";
        ASSERT_TRUE(temp.isValid());
        home = temp.path();
        ASSERT_TRUE(test::makeProgramHome(home, QStringLiteral("proj")));
        project = home + "/proj";
        logPath = home + "/.local/state/Tolvan/tolvan.log";
    }
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(5000))
                app.kill();
            app.waitForFinished(5000);
        }
    }

    void start(const QString& agent)
    {
        {
            Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
            prefs.selectProject(project);
            prefs.setAgentRaw(agent);
            prefs.setNoteHotKeyRaw(QStringLiteral("someFutureChoice")); // unknown: the default key
            prefs.setHasSeenWelcome(true);
            prefs.setIconHiddenAsked(true);
            prefs.setVoiceEnabled(false);
            prefs.setShareStats(false);
        }
        QProcessEnvironment env = tolvan::test::privateHomeEnvironment(home, home + "/runtime");
        env.insert("TMPDIR", home + "/tmp");
        env.remove("QT_QPA_PLATFORM");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(test::tolvanProgram(), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return readAll(logPath).contains("trigger: listening:"); }, 15000))
            << readAll(logPath).toStdString();
    }

    QString sessions() const
    {
        QString all;
        QDirIterator it(project + "/.screenshots", {QStringLiteral("session.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all += readAll(it.next());
        return all;
    }

    QTemporaryDir temp;
    QString home, project, logPath;
    QProcess app;
};

} // namespace

TEST_F(NoteKeyDesktopTest, TheNoteKeyTypingAndReturnAddANoteToTheSession)
{
    start(QStringLiteral("claudeCode"));
    Hands hands;
    ASSERT_TRUE(hands.ok());
    hands.noteKey();
    ASSERT_TRUE(waitUntil([&] { return readAll(logPath).contains("note without a screenshot: bar opened"); }, 5000))
        << readAll(logPath).toStdString();
    waitUntil([] { return false; }, 500);
    hands.type(QStringLiteral("rename the save button"));
    hands.tapKey(test::ShotHands::keyReturn);
    ASSERT_TRUE(waitUntil([&] { return sessions().contains("rename the save button"); }, 5000))
        << readAll(logPath).toStdString();

    // Escape drops a second one.
    hands.noteKey();
    ASSERT_TRUE(waitUntil([&] { return readAll(logPath).count("bar opened") == 2; }, 5000));
    waitUntil([] { return false; }, 500);
    hands.type(QStringLiteral("never mind"));
    hands.tapKey(0xff1b);
    waitUntil([] { return false; }, 800);
    EXPECT_FALSE(sessions().contains("never mind"));
}
