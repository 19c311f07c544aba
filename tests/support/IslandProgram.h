#pragma once

#include "core/Preferences.h"
#include "support/ProcessEnvironment.h"
#include "support/TolvanProgram.h"

#include <QProcess>
#include <QString>

namespace tolvan::test {

// Starts the built program in `home` (made by makeProgramHome() with the
// project "proj") as a user who has set it up: the project chosen, the
// welcome seen, voice and shared statistics off, the island's messages and
// its resting island shown. False when it did not start.
inline bool startIslandProgram(QProcess& app, const QString& home)
{
    {
        Preferences prefs(home + "/.config/Tolvan/Tolvan.conf");
        prefs.selectProject(home + "/proj");
        prefs.setHasSeenWelcome(true);
        prefs.setIconHiddenAsked(true);
        prefs.setVoiceEnabled(false);
        prefs.setShareStats(false);
        prefs.setNotchHUD(true);
        prefs.setNotchPill(true);
        prefs.setNotchRest(true);
    }
    QProcessEnvironment env = privateHomeEnvironment(home, home + "/runtime");
    env.insert("TMPDIR", home + "/tmp");
    env.remove("QT_QPA_PLATFORM");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(tolvanProgram(), {});
    return app.waitForStarted(5000);
}

} // namespace tolvan::test
