#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Letting the event loop run while a benchmark waits for the program's own
// work (a window mapped, a shot saved) to finish.
namespace tolvan::bench {

// Runs the event loop for `ms` milliseconds.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done()` holds or `ms` milliseconds have passed;
// whether it holds. The loop sleeps between events, woken every few
// milliseconds to look again: a loop that spun would take a core from the
// very work it waits for (the program's background threads give way to the
// main thread).
template <typename Predicate>
bool waitFor(Predicate done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QTimer look;
    look.start(2);
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace tolvan::bench
