// Receiving a package into the inbox. Goal: receive() of a 40-image, 20 MB
// package takes at most the time of opening it plus 1.5 times a recursive
// copy of the opened folder, measured in the same run: receiving adds
// checks, inbox.json and a board card, but no second pass over the images.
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

#include <benchmark/benchmark.h>

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <filesystem>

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
    FeedbackInbox inbox{dir.path() + "/Inbox", FeedbackInbox::Services{&invites, &board, &preferences, &notify}};
    QByteArray sealed;

    World()
    {
        DeviceKeys::shared().restart(keys);
        const QByteArray sealKey = Identity::current()->seal.publicKey();
        const Invite to = *invites.make(std::nullopt, QStringLiteral("Bench"));
        const QString session = dir.path() + "/session";
        QDir().mkpath(session);
        QList<SessionEntry> entries;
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
        const auto built = FeedbackPackage::build(entries, {}, session, "Rita", std::nullopt, to, reviewer,
                                                  std::nullopt, {});
        const auto box = *Hpke::seal(sealKey, FeedbackPackage::info(), {}, built->archive);
        sealed = FeedbackPackage::magic().toByteArray();
        sealed.append(char(0));
        sealed.append(char(box.enc.size()));
        sealed += box.enc + box.ciphertext;
    }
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
