// The mailbox service's records without the network: what one short link
// of 65 KB costs to store (its quotas judged, its row written, the
// transaction committed) in an empty inbox and in one that holds 370 such
// links already, on SQLite and on a private PostgreSQL server. Goal: the
// same cost whatever the inbox holds (within the noise of the commit).
#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"
#include "support/postgres/PrivatePostgres.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace tolvan::server;

constexpr std::size_t linkBytes = 65'000;

// A store on a fresh database with one inbox, a token to link to, and
// `held` links in it.
struct Records {
    QTemporaryDir dir;
    std::optional<tolvan::test::PrivatePostgres> postgres;
    std::unique_ptr<Store> store;
    Store::Quotas quotas;
    std::int64_t now = 1'765'000'000;
    int next = 0;

    Records(bool onPostgres, int held)
    {
        std::string error;
        if (onPostgres) {
            postgres.emplace();
            if (postgres->ready())
                store = PostgresStore::open(postgres->connection().toStdString(), &error);
        } else {
            store = SqliteStore::open((dir.path() + "/mailbox.sqlite3").toStdString(), &error);
        }
        if (!store)
            return;
        quotas.addressRecords = 1'000'000;
        quotas.addressBytes = quotas.networkBytes = quotas.storedBytes;
        store->registerInbox("inbox", std::string(32, 'k'), "here", quotas, now);
        store->addToken("inbox", "token", now + 86'400, std::nullopt, "here", quotas, now);
        for (int i = 0; i < held; ++i)
            link();
    }
    bool link()
    {
        return store->addLink("inbox", "token", std::string(linkBytes, 'L'), "here", quotas, now,
                              [this] { return "link" + std::to_string(next++); })
                   .result
               == Store::Added::stored;
    }
};

// Arguments: the engine (0 SQLite, 1 PostgreSQL), the links held before.
void BM_LinkIntoAnInbox(benchmark::State& state)
{
    Records records(state.range(0) == 1, int(state.range(1)));
    if (!records.store) {
        state.SkipWithError("no store (PostgreSQL missing?)");
        return;
    }
    for (auto _ : state)
        if (!records.link())
            state.SkipWithError("a link was refused");
}
BENCHMARK(BM_LinkIntoAnInbox)
    ->ArgsProduct({{0, 1}, {0, 370}})
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
