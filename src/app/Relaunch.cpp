/*
 * Restarts the program through a detached /bin/sh that first waits for this process to end and
 * then runs the program again. waiterScript() builds the wait loop, start() hands it and the
 * program to the shell, and relaunch() does this for the running program and then quits.
 */
#include "app/Relaunch.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QProcess>

namespace tolvan::Relaunch {

// The loop makes at most waitForExitSeconds × 20 checks, 0.05 s apart: 10 s gives 200 checks. sed
// strips everything up to the last ") " and cut keeps one letter, so an empty result means
// /proc/<pid> is gone.
QString waiterScript(qint64 pid)
{
    // A process that has exited but was not reaped yet still has /proc/<pid>;
    // its state letter (after the command name's closing parenthesis) is Z.
    return QStringLiteral("sleep %1; i=0; "
                          "while [ $i -lt %2 ]; do "
                          "s=$(sed 's/.*) //' /proc/%3/stat 2>/dev/null | cut -c1); "
                          "[ -z \"$s\" ] || [ \"$s\" = Z ] && break; "
                          "sleep 0.05; i=$((i+1)); done; "
                          "exec \"$0\" \"$@\"")
        .arg(delaySeconds)
        .arg(waitForExitSeconds * 20)
        .arg(pid);
}

bool start(const QString& program, const QStringList& arguments)
{
    Log::write(Log::Level::info, Log::Category::app, QStringLiteral("relaunching"));
    // After the -c script, `program` becomes $0 and `arguments` become $@, so exec "$0" "$@" runs
    // them as given, with no shell quoting of the path.
    QStringList shellArguments{QStringLiteral("-c"), waiterScript(QCoreApplication::applicationPid()), program};
    shellArguments += arguments;
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(shellArguments);
    // All three streams go to the null device, so the detached shell does not share this process's
    // standard streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        Log::write(Log::Level::error, Log::Category::app,
                   QStringLiteral("relaunch: could not start the new copy: ") + process.errorString());
        return false;
    }
    return true;
}

void relaunch()
{
    // The result of start() is ignored, so the application quits whether or not the waiter
    // started.
    start(QCoreApplication::applicationFilePath());
    QCoreApplication::quit();
}

} // namespace tolvan::Relaunch
