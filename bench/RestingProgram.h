#pragma once

#include "BenchProgram.h"
#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/ProgramHome.h"

#include <QProcess>
#include <QString>

namespace tolvan::bench {

// Starts the program in `home`, a home of its own with one project, past the
// welcome, with its island resting and nothing it would do by itself
// (voice, shared statistics) switched on. False when the home could not be
// made or the program did not start; the caller waits for what it needs.
inline bool startResting(QProcess& process, const QString& home)
{
    if (!test::makeProgramHome(home, QStringLiteral("proj")))
        return false;
    {
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
        prefs.setNotchRest(true);
        prefs.selectProject(home + "/proj");
    }
    QProcessEnvironment env = test::privateHomeEnvironment(home, home + "/runtime");
    env.insert("TMPDIR", home + "/tmp");
    env.remove("QT_QPA_PLATFORM"); // the bench draws offscreen, the program on the desktop
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program(), {});
    return process.waitForStarted(5000);
}

// Ends a program started so: SIGTERM, and a kill when it has not ended in 10 s.
inline void stopProgram(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(1000);
}

} // namespace tolvan::bench
