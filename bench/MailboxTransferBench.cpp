// The package download and short links, in one run. Goals: fetch() of one
// 25 MiB package into a receiver that only counts it at most 1.5× a bare
// QNetworkAccessManager GET of the same bytes from the same test server, with
// the peak memory it adds at most 3× the package (the server, in this same
// process, holds its own copy, counted in the baseline); ShortLink::parts of
// a link at most 5 µs; make and resolve of a short link together at most
// 10 ms.
#include "EventLoopWait.h"

#include "core/Http.h"
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "mailbox/Mailbox.h"
#include "mailbox/ShortLink.h"
#include "platform/FileKeyring.h"
#include "support/ManualClock.h"
#include "support/mailbox/MailboxServer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace tolvan;

namespace {

const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
constexpr qint64 packageBytes = 25 * 1024 * 1024;

class CountingReceiver final : public Mailbox::PackageReceiver {
public:
    Mailbox::Receipt receive(const QByteArray& sealed, bool) override
    {
        bytes += sealed.size();
        return {Mailbox::Receipt::Kind::newItem, {}};
    }
    qint64 bytes = 0;
};

struct World {
    test::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'741'942'800, Qt::UTC)};
    test::MailboxServer server{clock};
    QString folder = QDir::homePath() + "/.local/share/Tolvan";
    FileKeyring keyring{folder + "/Keyring"};
    std::unique_ptr<InviteStore> store;
    Invite invite;
    CountingReceiver receiver;
    QByteArray package = QByteArray(packageBytes, 'p');

    World()
    {
        QDir().mkpath(folder);
        keyring.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("sign"), seed);
        keyring.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("seal"), QByteArray(32, 's'));
        DeviceKeys::shared().restart(keyring);
        store = std::make_unique<InviteStore>(folder + "/Invites.json", clock);
        Mailbox::Config config;
        config.baseUrl = server.baseUrl();
        config.clock = &clock;
        config.invites = [this]() -> InviteStore& { return *store; };
        config.webAddress = QStringLiteral("https://bench.example");
        Mailbox::configure(config);
        Mailbox::setReceiver(&receiver);
        invite = *store->make(std::nullopt, QStringLiteral("bench"));
        QFuture<Mailbox::SyncOutcome> synced = Mailbox::syncInvites();
        bench::waitFor([&] { return synced.isFinished(); }, 10'000);
        server.on("GET", "/bare", test::MailboxServer::Behaviour::answer(200, package));
    }

    // Signing times a second apart each round, so the server's window holds.
    void nextSecond() { clock.advance(std::chrono::seconds(5)); }
};

World& world()
{
    static World made;
    return made;
}

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets the peak resident size back to the current one (Linux).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void FetchPackage(benchmark::State& state)
{
    World& w = world();
    double worstPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.nextSecond();
        QFuture<Mailbox::Result<void>> posted = Mailbox::post(w.package, w.invite);
        if (!bench::waitFor([&] { return posted.isFinished(); }, 30'000) || !posted.result()) {
            state.SkipWithError("posting the package failed");
            return;
        }
        w.nextSecond();
        w.receiver.bytes = 0;
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        state.ResumeTiming();
        QFuture<qint64> fetched = Mailbox::fetch();
        if (!bench::waitFor([&] { return fetched.isFinished(); }, 30'000) || fetched.result() != 1
            || w.receiver.bytes != packageBytes) {
            state.SkipWithError("the fetch failed");
            return;
        }
        state.PauseTiming();
        worstPeak = std::max(worstPeak, double(statusKiB("VmHWM:") - before) * 1024 / packageBytes);
        state.ResumeTiming();
    }
    state.counters["peak_over_package"] = worstPeak;
}
BENCHMARK(FetchPackage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BareGet(benchmark::State& state)
{
    World& w = world();
    QNetworkRequest request(QUrl(w.server.baseUrl().toString() + "/bare"));
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(Http::session().get(request));
        QByteArray body;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { body += reply->readAll(); });
        if (!bench::waitFor([&] { return reply->isFinished(); }, 30'000)) {
            state.SkipWithError("the bare GET failed");
            return;
        }
        body += reply->readAll();
        if (body.size() != packageBytes) {
            state.SkipWithError("the bare GET was short");
            return;
        }
    }
}
BENCHMARK(BareGet)->Unit(benchmark::kMillisecond)->Iterations(5);

void ShortLinkParts(benchmark::State& state)
{
    const QString link = QStringLiteral("https://tolvan.example/i/AbCd_-12#AAECAwQFBgcICQoLDA0ODw");
    for (auto _ : state) {
        auto parts = ShortLink::parts(link);
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(ShortLinkParts);

void MakeAndResolve(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.nextSecond();
        state.ResumeTiming();
        QFuture<std::optional<QString>> made = ShortLink::make(w.invite);
        if (!bench::waitFor([&] { return made.isFinished(); }, 5000) || !made.result()) {
            state.SkipWithError("make failed");
            return;
        }
        QFuture<std::optional<Invite>> resolved = ShortLink::resolve(*made.result());
        if (!bench::waitFor([&] { return resolved.isFinished(); }, 5000) || resolved.result() != w.invite) {
            state.SkipWithError("resolve failed");
            return;
        }
    }
}
BENCHMARK(MakeAndResolve)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
