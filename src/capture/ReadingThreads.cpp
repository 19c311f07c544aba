#include "capture/ReadingThreads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace tolvan {

QThreadPool& readingThreads()
{
    // Owned by the application, which waits for its tasks as it ends, as it
    // does for the global pool's.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("reading"));
        // A reading mostly waits for the recognizer's engines, which bound
        // the processors it takes; the screen's reading of the next shot
        // must not queue behind the last shot's areas.
        pool->setMaxThreadCount(std::max(QThread::idealThreadCount(), 4) * 2);
    }
    return *pool;
}

} // namespace tolvan
