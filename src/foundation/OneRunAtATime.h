#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvan {

namespace detail {
template <typename T>
struct RunJoin {
    using type = std::function<T(const T& running, const T& next)>;
};
template <>
struct RunJoin<void> {
    using type = std::function<void()>; // nothing to join
};
} // namespace detail

// Runs of one asynchronous operation, never two at once: two overlapping
// runs would do the same work twice (post the same reply, apply the same
// reply, download the same package). The first call starts a run and gets
// its future. A call while a run goes on starts nothing beside it: it is
// answered by one more run, started once the running one has ended and
// shared by every call made meanwhile. So each caller gets a run that began
// after its call and sees what the running one did. Main thread; the
// operation's futures finish on it.
template <typename T>
class OneRunAtATime {
public:
    using Start = std::function<QFuture<T>()>;
    // What the calls that waited for a running run and the next one get:
    // the next one's result, or `join` of both results when given (a count
    // of new things: their sum).
    using Join = typename detail::RunJoin<T>::type;

    // `context` owns the watchers of the runs and outlives this object's
    // use; a run still going when it goes is not waited for, and calls
    // waiting for the next run see their futures cancelled.
    OneRunAtATime(QObject* context, Start start, Join join = {})
        : m_context(context), m_start(std::move(start)), m_join(std::move(join))
    {
    }
    OneRunAtATime(const OneRunAtATime&) = delete;
    OneRunAtATime& operator=(const OneRunAtATime&) = delete;

    QFuture<T> call()
    {
        // A run may have ended before its watcher could say so: a caller
        // that saw its future finish and calls again must not wait for it.
        if (m_running && m_current.isFinished() && ended(m_current))
            return m_current; // the next run began in this call: it is this call's too
        if (!m_running)
            return begin();
        if (!m_next) {
            m_next = std::make_shared<QPromise<T>>();
            m_next->start();
        }
        return m_next->future();
    }

    bool running() const { return m_running; }

private:
    QFuture<T> begin()
    {
        m_running = true;
        const quint64 run = ++m_runs;
        m_current = m_start();
        watch(m_current, [this, run](const QFuture<T>& done) {
            if (run == m_runs && m_running)
                ended(done);
        });
        return m_current;
    }

    // The running run is over: the next one starts when calls wait for it.
    // Whether it started.
    bool ended(const QFuture<T>& done)
    {
        m_running = false;
        if (!m_next)
            return false;
        std::shared_ptr<QPromise<T>> waiting = std::exchange(m_next, nullptr);
        if constexpr (std::is_void_v<T>) {
            watch(begin(), [waiting](const QFuture<T>&) { waiting->finish(); });
        } else {
            std::optional<T> before;
            if (!done.isCanceled() && done.resultCount() > 0)
                before = done.result();
            watch(begin(), [waiting, before, join = m_join](const QFuture<T>& next) {
                if (!next.isCanceled() && next.resultCount() > 0)
                    waiting->addResult(join && before ? join(*before, next.result()) : next.result());
                waiting->finish();
            });
        }
        return true;
    }

    // Calls `then` on the main thread once `future` ends, however it ends,
    // and never inside the call that finished it.
    template <typename Then>
    void watch(const QFuture<T>& future, Then then)
    {
        auto* watcher = new QFutureWatcher<T>(m_context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, m_context, [watcher, then] {
            watcher->deleteLater();
            then(watcher->future());
        });
        watcher->setFuture(future);
    }

    QObject* m_context;
    Start m_start;
    Join m_join;
    bool m_running = false;
    quint64 m_runs = 0;   // runs begun
    QFuture<T> m_current; // the last run's
    std::shared_ptr<QPromise<T>> m_next; // the one more run's, while calls wait for it
};

} // namespace tolvan
