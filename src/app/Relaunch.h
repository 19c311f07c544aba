#pragma once

#include <QString>
#include <QStringList>

namespace tolvan::Relaunch {

// The earliest moment the new copy may start after the call, in seconds.
inline constexpr double delaySeconds = 0.6;
// How long the waiter waits for this process to be gone, at most.
inline constexpr int waitForExitSeconds = 10;

// The shell command of the waiter: waits delaySeconds, then until the process
// `pid` has exited (a zombie counts as exited) or waitForExitSeconds passed,
// then runs "$0" "$@". The program and its arguments come as $0 and $@.
QString waiterScript(qint64 pid);

// Starts `program` with `arguments` again once this process has ended:
// logs "relaunching", hands the waiter to a detached shell, and logs an error
// when that shell cannot start. The caller quits the application afterwards
// in either case. True when the waiter started.
bool start(const QString& program, const QStringList& arguments = {});

// The program's restart: start() with this program and no arguments, then
// quit the application whether or not the waiter started.
void relaunch();

} // namespace tolvan::Relaunch
