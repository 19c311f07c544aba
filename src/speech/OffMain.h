#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvan {

// The threads that run blocking work for offMain(): apart from the global
// pool, so work that never returns (a sound server that hangs) cannot starve
// the loads and scans that share that pool.
QThreadPool& offMainPool();

// Runs blocking `work` on a worker thread and answers with its result, or
// with nothing once `limit` has passed, whichever comes first; the other is
// ignored. Work that overruns keeps running and its result is dropped. Call
// on the main thread; the answer finishes there (the time-out is a main
// thread timer).
template <typename T>
QFuture<std::optional<T>> offMain(std::chrono::milliseconds limit, std::function<T()> work)
{
    struct Race {
        std::atomic_flag settled;
        QPromise<std::optional<T>> promise;
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<std::optional<T>> answer = race->promise.future();
    const auto settle = [race](std::optional<T> value) {
        if (race->settled.test_and_set())
            return;
        race->promise.addResult(std::move(value));
        race->promise.finish();
    };
    QTimer::singleShot(limit, QCoreApplication::instance(), [settle] { settle(std::nullopt); });
    (void)QtConcurrent::run(&offMainPool(), [work = std::move(work), settle] { settle(work()); });
    return answer;
}

} // namespace tolvan
