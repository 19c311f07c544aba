// Ten seconds of XTest sweeps across the screen away from the island: the
// wake-ups of the main thread (none should come: the watch posts nothing
// outside its zones), the wake-ups of the watch's own thread beside the
// raw events sent (the floor), and with the pointer still, the whole
// process. Run inside tests/support/desktop-session.
#include "DesktopPlatform.h"
#include "ThreadSwitches.h"
#include "platform/Platform.h"
#include "platform/PointerWatch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace tolvan;

namespace {

using bench::onDesktop;

// Voluntary switches of one thread, or of all with tid 0.
qint64 switches(qint64 tid = 0)
{
    return bench::voluntarySwitches([tid](qint64 task) { return tid == 0 || task == tid; });
}

QList<qint64> tasks()
{
    QList<qint64> ids;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.append(task.toLongLong());
    return ids;
}

void PointerWatchSweeps(benchmark::State& state)
{
    if (!onDesktop) {
        state.SkipWithError("needs the desktop session");
        return;
    }
    const QList<qint64> before = tasks();
    QString error;
    std::unique_ptr<PointerWatch> watch = Platform::shared().pointerWatch(&error);
    if (!watch) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    QThread::msleep(100);
    qint64 watchThread = 0;
    for (qint64 id : tasks())
        if (!before.contains(id))
            watchThread = id;
    // The island's zone at the top centre; the sweeps stay far below it.
    watch->setZones({QRectF(600, -2, 200, 40)});
    int posted = 0;
    QObject::connect(watch.get(), &PointerWatch::moved, [&posted] { ++posted; });
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const qint64 mainThread = qint64(syscall(SYS_gettid));
    for (auto _ : state) {
        const qint64 mainBefore = switches(mainThread);
        const qint64 watchBefore = switches(watchThread);
        // The hands on a thread of their own; the main thread sits in its
        // event loop as the program's does.
        std::atomic<int> sent = 0;
        std::thread hands([&] {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 10000) {
                // One motion every 8 ms, a sweep across the lower screen.
                const int x = 50 + (sent * 7) % 1000;
                xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(x), 500, 0);
                xcb_flush(c);
                ++sent;
                QThread::msleep(8);
            }
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        });
        QEventLoop loop;
        QTimer::singleShot(10100, &loop, &QEventLoop::quit);
        loop.exec();
        hands.join();
        state.counters["motions_sent"] = sent.load();
        state.counters["main_wakeups"] = double(switches(mainThread) - mainBefore);
        state.counters["watch_wakeups"] = double(switches(watchThread) - watchBefore);
        QCoreApplication::processEvents();
        state.counters["posted"] = posted;
        // The pointer at rest: the whole process.
        const qint64 allBefore = switches();
        QThread::sleep(3);
        state.counters["still_3s_all_threads"] = double(switches() - allBefore);
    }
    xcb_disconnect(c);
}
BENCHMARK(PointerWatchSweeps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
