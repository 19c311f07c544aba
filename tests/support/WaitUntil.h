#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tolvan::test {

// Runs the event loop until `done()` holds or `ms` pass; returns done().
template <typename Predicate>
bool waitUntil(Predicate done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

} // namespace tolvan::test
