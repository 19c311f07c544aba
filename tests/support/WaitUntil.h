#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tolvan::test {

// Runs the event loop until `done()` holds or `ms` pass; returns whether it
// held. `done()` is asked once a round and the answer that ends the wait is
// the one returned: asked again, a condition that held a moment ago may not
// any more (a screen that changes, a reading that overwrites what it found).
template <typename Predicate>
bool waitUntil(Predicate done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        if (timer.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

} // namespace tolvan::test
