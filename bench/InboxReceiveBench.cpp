// Receiving a package into the inbox. Goal: receive() of a 40-image, 20 MB
// package takes at most the time of opening it plus 1.5 times a recursive
// copy of the opened folder, measured in the same run: receiving adds
// checks, inbox.json and a board card, but no second pass over the images.
#include "InboxWorld.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

using namespace tolvan;

namespace {

struct World : bench::InboxWorld {
    QByteArray sealed = *InboxWorld::sealed();
};

World& world()
{
    static World made;
    return made;
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_ReceiveAgainstOpenAndCopy(benchmark::State& state)
{
    World& w = world();
    double open = 0;
    double copy = 0;
    double receive = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        // Opening alone, and a recursive copy of what it opened.
        QElapsedTimer timer;
        timer.start();
        auto opened = FeedbackPackage::open(w.sealed);
        open += msSince(timer);
        if (!opened) {
            state.SkipWithError("open failed");
            return;
        }
        const QString target = w.dir.path() + "/copy";
        timer.restart();
        std::filesystem::copy(opened->folder.toStdString(), target.toStdString(),
                              std::filesystem::copy_options::recursive);
        copy += msSince(timer);
        QDir(target).removeRecursively();
        QDir(QFileInfo(opened->folder).absolutePath()).removeRecursively();

        timer.restart();
        auto item = w.inbox.receive(w.sealed, false);
        const double took = msSince(timer);
        receive += took;
        if (!item || !*item) {
            state.SkipWithError("receive failed");
            return;
        }
        state.SetIterationTime(took / 1e3);
        w.inbox.drop(**item);
        w.board.remove((*item)->id());
        ++rounds;
    }
    state.counters["open_ms"] = open / double(rounds);
    state.counters["copy_ms"] = copy / double(rounds);
    state.counters["receive_ms"] = receive / double(rounds);
    state.counters["goal_ms"] = (open + 1.5 * copy) / double(rounds);
    state.counters["within_goal"] = receive <= open + 1.5 * copy ? 1 : 0;
    state.counters["sealed_MB"] = double(w.sealed.size()) / 1e6;
}
BENCHMARK(BM_ReceiveAgainstOpenAndCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
