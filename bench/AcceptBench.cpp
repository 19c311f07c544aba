// Accepting an inbox item into a project. Goal: accept() of a 40-image,
// 20 MB item takes at most 1.5 times a `cp -a` of its inbox folder,
// measured in the same run: accepting adds the cleaning, the sender line,
// feedback.json and the latest link, but no second pass over the images.
// accept() flushes the copy to the disk and cp -a does not, so on a disk
// (not tmpfs) the copy followed by `sync -f` is reported beside it.
#include "InboxWorld.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using namespace tolvan;

namespace {

struct World : bench::InboxWorld {
    World() { QDir().mkpath(project()); }
    QString project() const { return dir.path() + "/project"; }

    // A new package each time: an accepted id is never received again.
    std::optional<FeedbackInbox::Item> receiveOne()
    {
        const auto bytes = sealed(QStringLiteral("See [the page](01.png)"));
        if (!bytes)
            return std::nullopt;
        auto item = inbox.receive(*bytes, false);
        return item && *item ? **item : std::optional<FeedbackInbox::Item>();
    }
};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_AcceptAgainstCopy(benchmark::State& state)
{
    World w;
    double copy = 0;
    double synced = 0;
    double accept = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        const auto item = w.receiveOne();
        if (!item) {
            state.SkipWithError("receive failed");
            return;
        }
        const QString target = w.dir.path() + "/copy";
        QElapsedTimer timer;
        timer.start();
        const int copied = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), w.inbox.folder(item->id()), target});
        copy += msSince(timer);
        // accept() leaves its folder on the disk, not in the cache: the
        // same copy flushed is the durable peer.
        QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), target});
        synced += msSince(timer);
        QDir(target).removeRecursively();
        if (copied != 0) {
            state.SkipWithError("cp -a failed");
            return;
        }

        timer.restart();
        const auto accepted = w.inbox.accept(*item, w.project());
        const double took = msSince(timer);
        accept += took;
        if (!accepted) {
            state.SkipWithError("accept failed");
            return;
        }
        state.SetIterationTime(took / 1e3);
        QDir(*accepted).removeRecursively();
        w.board.remove(item->id());
        ++rounds;
    }
    state.counters["copy_ms"] = copy / double(rounds);
    state.counters["copy_sync_ms"] = synced / double(rounds);
    state.counters["accept_ms"] = accept / double(rounds);
    state.counters["goal_ms"] = 1.5 * copy / double(rounds);
    state.counters["within_goal"] = accept <= 1.5 * copy ? 1 : 0;
}
BENCHMARK(BM_AcceptAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
