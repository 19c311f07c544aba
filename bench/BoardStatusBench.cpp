// The board's pass over the agent's status files, which the board window
// runs on the main thread every 4 seconds. Goal: readStatuses() over 1,000
// accepted cards whose .status files hold nothing new takes at most 10 ms.
// Beside it, a bare stat and read of the same 1,000 files, the floor of
// what the pass must do.
#include "core/Clock.h"
#include "exchange/InviteStore.h"
#include "foundation/UtcDate.h"
#include "inbox/BoardStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvan;

namespace {

constexpr int cardCount = 1000;

struct World {
    QTemporaryDir dir;
    QStringList statuses;
    std::unique_ptr<InviteStore> invites;
    std::unique_ptr<BoardStore> board;

    World()
    {
        QJsonArray cards;
        for (int i = 0; i < cardCount; ++i) {
            const QString folder = dir.path() + QStringLiteral("/project/.feedback/edit-%1").arg(i);
            QDir().mkpath(folder);
            const QString status = folder + "/.status";
            QFile file(status);
            file.open(QIODevice::WriteOnly);
            file.write("done\nChanged the button colour to the brand blue and moved the label.\n");
            file.close();
            statuses << status;
            struct stat info {};
            ::stat(QFile::encodeName(status).constData(), &info);
            BoardStore::Card card;
            card.id = QStringLiteral("0A1B2C3D-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
            card.from = "Rita";
            card.title = "Button colour";
            card.images = 2;
            card.receivedAt = QDateTime::currentDateTimeUtc();
            card.updatedAt = card.receivedAt;
            card.folder = folder;
            card.state = EditState::done;
            card.note = "Changed the button colour to the brand blue and moved the label.";
            card.statusAt = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
            cards.append(card.toJson());
        }
        QFile file(dir.path() + "/Board.json");
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(cards).toJson());
        file.close();
        invites = std::make_unique<InviteStore>(dir.path() + "/Invites.json");
        board = std::make_unique<BoardStore>(dir.path() + "/Board.json", Clock::system(), invites.get());
    }
};

World& world()
{
    static World made;
    return made;
}

void BM_ReadStatusesNothingNew(benchmark::State& state)
{
    World& w = world();
    if (w.board->cards().size() != cardCount) {
        state.SkipWithError("board not loaded");
        return;
    }
    for (auto _ : state)
        w.board->readStatuses();
    state.counters["cards"] = double(w.board->cards().size());
}
BENCHMARK(BM_ReadStatusesNothingNew)->Unit(benchmark::kMillisecond);

void BM_BareStatAndRead(benchmark::State& state)
{
    World& w = world();
    QList<QByteArray> paths;
    for (const QString& status : w.statuses)
        paths << QFile::encodeName(status);
    char buffer[8193];
    for (auto _ : state) {
        qint64 total = 0;
        for (const QByteArray& path : paths) {
            struct stat info {};
            if (::stat(path.constData(), &info) != 0)
                continue;
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            total += ::read(fd, buffer, sizeof buffer);
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareStatAndRead)->Unit(benchmark::kMillisecond);

} // namespace
