// Accepting an inbox item into a project. Goal: accept() of a 40-image,
// 20 MB item takes at most 1.5 times a `cp -a` of its inbox folder,
// measured in the same run: accepting adds the cleaning, the sender line,
// feedback.json and the latest link, but no second pass over the images.
// accept() flushes the copy to the disk and cp -a does not, so on a disk
// (not tmpfs) the copy followed by `sync -f` is reported beside it.
#include "core/Clock.h"
#include "core/Notify.h"
#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/Hpke.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "platform/FileKeyring.h"
#include "stats/StatsStore.h"

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

struct World {
    QTemporaryDir dir;
    FileKeyring keys{dir.path() + "/keys"};
    Identity reviewer{*SigningKey::generate(), *AgreementKey::generate()};
    Preferences preferences{dir.path() + "/Tolvan.conf"};
    InviteStore invites{dir.path() + "/Invites.json"};
    BoardStore board{dir.path() + "/Board.json", Clock::system(), &invites};
    Notify notify{QDBusConnection(QStringLiteral("tolvan-bench-no-bus"))};
    StatsStore stats{dir.path() + "/Stats.json", [] { return QDateTime::currentDateTime(); }};
    FeedbackInbox inbox{dir.path() + "/Inbox",
                        FeedbackInbox::Services{&invites, &board, &preferences, &notify, &stats}};
    QByteArray sealKey;
    Invite to;
    QString session;
    QList<SessionEntry> entries;

    World()
    {
        DeviceKeys::shared().restart(keys);
        sealKey = Identity::current()->seal.publicKey();
        to = *invites.make(std::nullopt, QStringLiteral("Bench"));
        session = dir.path() + "/session";
        QDir().mkpath(session);
        QDir().mkpath(project());
        for (int i = 1; i <= 40; ++i) {
            QByteArray image(500'000, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);
            SessionEntry entry;
            entry.index = i;
            entry.file = SessionEntry::fileName(i, "png");
            entry.capturedAt = QDateTime::currentDateTimeUtc();
            QFile file(session + "/" + entry.file);
            file.open(QIODevice::WriteOnly);
            file.write(image);
            entries.append(entry);
        }
    }
    QString project() const { return dir.path() + "/project"; }

    // A new package each time: an accepted id is never received again.
    std::optional<FeedbackInbox::Item> receiveOne()
    {
        const auto built = FeedbackPackage::build(entries, {}, session, "Rita", QStringLiteral("See [the page](01.png)"),
                                                  to, reviewer, std::nullopt, {});
        if (!built)
            return std::nullopt;
        const auto box = *Hpke::seal(sealKey, FeedbackPackage::info(), {}, built->archive);
        QByteArray sealed = FeedbackPackage::magic().toByteArray();
        sealed.append(char(0));
        sealed.append(char(box.enc.size()));
        sealed += box.enc + box.ciphertext;
        auto item = inbox.receive(sealed, false);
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
