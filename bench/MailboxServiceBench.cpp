// The built mailbox service under load, on loopback: 100 reviewers each
// posting a package of about 350 KB while their makers list, download and
// delete it; nginx serving the same bytes from a file beside it; 10,000
// idle connections against the service's memory; and the latency of
// downloads while 1,000 slow connections drip their heads a byte at a time.
#include "server/Nginx.h"
#include "server/Service.h"
#include "support/postgres/PrivatePostgres.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tolvan;
using test::Call;

constexpr int reviewers = 100;
constexpr qsizetype packageBytes = 350'000;

QByteArray b64(const QByteArray& bytes)
{
    return base64url(bytes).toLatin1();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A maker with an inbox and one reviewer holding its token.
struct Pair {
    int index = 0;
    SigningKey maker;
    QByteArray inbox;
    QByteArray token;
    SigningKey reviewer;
    qint64 time = 0; // the maker's last signing time

    // A time not used before, kept within the service's window as the
    // clock moves on.
    qint64 nextTime()
    {
        time = std::max(time + 1, test::nowSeconds() - 250);
        return time;
    }
};

// Where the service keeps its records.
enum class Engine { sqlite, postgres, twoOnPostgres };

struct World {
    QTemporaryDir dir;
    std::optional<test::PrivatePostgres> postgres;
    std::unique_ptr<test::Service> service;
    // Past one machine: the second instance on the same records and
    // folder, which every other pair talks to.
    std::unique_ptr<test::Service> second;
    std::vector<Pair> pairs;
    QByteArray package;

    quint16 portFor(const Pair& pair) const { return second && pair.index % 2 ? second->port() : service->port(); }
    bool running() const { return service->running() && (!second || second->running()); }

    explicit World(Engine engine = Engine::sqlite)
    {
        QStringList options{"--max-per-address", "30000", "--max-connections", "30000", "--rate-per-address", "1000000",
                            "--unsigned-rate-per-address", "1000000", "--rate-per-key", "1000000", "--daily-packages",
                            "1000000", "--address-packages", "1000000", "--address-inboxes", "1000",
                            "--address-mb", "1000000"};
        if (engine != Engine::sqlite) {
            postgres.emplace();
            options << "--postgres" << postgres->connection();
        }
        service = std::make_unique<test::Service>(dir.path() + "/data", options);
        if (engine == Engine::twoOnPostgres)
            second = std::make_unique<test::Service>(dir.path() + "/data", options);
        package.resize(packageBytes);
        for (qsizetype i = 0; i < package.size(); ++i)
            package[i] = char(QRandomGenerator::global()->generate());
        for (int i = 0; i < reviewers; ++i) {
            QByteArray seed(32, '\0');
            seed[0] = char(i);
            seed[1] = 'm';
            const SigningKey maker = *SigningKey::fromRaw(seed);
            seed[1] = 'r';
            Pair pair{i, maker, b64(QByteArray::number(1'000'000'000'000'000 + i).left(16)), {}, *SigningKey::fromRaw(seed), 0};
            pair.token = "token-" + QByteArray::number(i);
            pair.time = 0;
            const QByteArray registration =
                R"({"inbox":")" + pair.inbox + R"(","signKey":")" + b64(pair.maker.publicKey()) + "\"}";
            test::exchange(service->port(), Call{"POST", "/v1/inboxes", registration, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
            const QByteArray token =
                R"({"tokenHash":")" + b64(QCryptographicHash::hash(pair.token, QCryptographicHash::Sha256))
                + R"(","expiresAt":)" + QByteArray::number(test::nowSeconds() + 86'400) + '}';
            test::exchange(service->port(),
                           Call{"POST", "/v1/inboxes/" + pair.inbox + "/tokens", token, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
            pairs.push_back(std::move(pair));
        }
    }
};

World& world(Engine engine = Engine::sqlite)
{
    static std::map<Engine, std::unique_ptr<World>> made;
    std::unique_ptr<World>& w = made[engine];
    if (!w)
        w = std::make_unique<World>(engine);
    return *w;
}

// One reviewer's upload and its maker's list, download and delete; the
// upload's and the download's times (the download alone, as nginx's is).
std::pair<double, double> roundTrip(World& w, Pair& pair)
{
    const quint16 port = w.portFor(pair);
    auto start = std::chrono::steady_clock::now();
    Call upload{"POST", "/v1/inboxes/" + pair.inbox + "/packages", w.package, {}, {}, {}};
    upload.header("X-Tolvan-Token", b64(pair.token)).header("X-Tolvan-Sender", b64(pair.reviewer.publicKey()));
    const bool posted = test::exchange(port, upload).status == 201;
    const double up = elapsedMs(start);
    const test::Answer list =
        test::exchange(port, Call{"GET", "/v1/inboxes/" + pair.inbox + "/packages", {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
    const qsizetype at = list.body.indexOf("\"id\":\"");
    if (!posted || at < 0)
        return {up, -1};
    const QByteArray id = list.body.mid(at + 6, 36);
    start = std::chrono::steady_clock::now();
    const test::Answer got = test::exchange(
        port, Call{"GET", "/v1/inboxes/" + pair.inbox + "/packages/" + id, {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
    const double down = got.body.size() == packageBytes ? elapsedMs(start) : -1;
    test::exchange(port,
                   Call{"DELETE", "/v1/inboxes/" + pair.inbox + "/packages/" + id, {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
    return {up, down};
}

// The times of the uploads and the downloads that went through; the count
// of those that did not.
struct Times {
    std::vector<double> up, down;
    int failed = 0;
};

// Every reviewer's round trip at once, as 100 computers would make them.
void everyReviewerOnce(World& w, Times& into)
{
    std::vector<std::pair<double, double>> times(reviewers);
    std::vector<std::thread> threads;
    for (int i = 0; i < reviewers; ++i)
        threads.emplace_back([&, i] { times[std::size_t(i)] = roundTrip(w, w.pairs[std::size_t(i)]); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& [up, down] : times) {
        into.up.push_back(up);
        down < 0 ? void(++into.failed) : into.down.push_back(down);
    }
}

// 100 downloads at once, each timed from its request to the last byte of the
// package.
void everyoneDownloads(Times& into, const std::function<test::Answer(int)>& download)
{
    std::vector<double> round(reviewers);
    std::vector<std::thread> threads;
    for (int i = 0; i < reviewers; ++i)
        threads.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            const bool whole = download(i).body.size() == packageBytes;
            round[std::size_t(i)] = whole ? elapsedMs(start) : -1;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (double t : round)
        t < 0 ? void(++into.failed) : into.down.push_back(t);
}

void report(benchmark::State& state, const Times& times)
{
    state.counters["upload_p50_ms"] = percentile(times.up, 0.5);
    state.counters["upload_p99_ms"] = percentile(times.up, 0.99);
    state.counters["fetch_p50_ms"] = percentile(times.down, 0.5);
    state.counters["fetch_p99_ms"] = percentile(times.down, 0.99);
    state.counters["failed"] = times.failed;
    state.SetBytesProcessed(std::int64_t(times.up.size() + times.down.size()) * packageBytes);
}

// Arg: the engine, SQLite (0), PostgreSQL with one instance (1), with two
// (2, every other reviewer and maker on the second).
void BM_ReviewersPostAndMakersFetch(benchmark::State& state)
{
    const auto engine = Engine(state.range(0));
    state.SetLabel(engine == Engine::sqlite     ? "SQLite"
                   : engine == Engine::postgres ? "PostgreSQL, one instance"
                                                : "PostgreSQL, two instances");
    World& w = world(engine);
    if (!w.running()) {
        state.SkipWithError("the service did not start");
        return;
    }
    Times times;
    for (auto _ : state)
        everyReviewerOnce(w, times);
    report(state, times);
}
// Each maker signs three requests a round here and in the slow runs, and one
// a round in BM_MakersFetch: all within the 550 s its times may span.
BENCHMARK(BM_ReviewersPostAndMakersFetch)->Arg(0)->Arg(1)->Arg(2)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The makers' downloads alone, 100 at once as nginx's below: each maker has
// one package waiting and fetches it again every round.
void BM_MakersFetch(benchmark::State& state)
{
    World& w = world();
    const quint16 port = w.service->port();
    std::vector<QByteArray> paths(reviewers);
    for (int i = 0; i < reviewers; ++i) {
        Pair& pair = w.pairs[std::size_t(i)];
        Call upload{"POST", "/v1/inboxes/" + pair.inbox + "/packages", w.package, {}, {}, {}};
        upload.header("X-Tolvan-Token", b64(pair.token)).header("X-Tolvan-Sender", b64(pair.reviewer.publicKey()));
        test::exchange(port, upload);
        const test::Answer list = test::exchange(
            port, Call{"GET", "/v1/inboxes/" + pair.inbox + "/packages", {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
        const qsizetype at = list.body.indexOf("\"id\":\"");
        paths[std::size_t(i)] = "/v1/inboxes/" + pair.inbox + "/packages/" + list.body.mid(at + 6, 36);
    }
    Times times;
    for (auto _ : state)
        everyoneDownloads(times, [&](int i) {
            return test::exchange(port, Call{"GET", paths[std::size_t(i)], {}, {}, {}, {}}.signedBy(
                                            w.pairs[std::size_t(i)].maker, w.pairs[std::size_t(i)].nextTime()));
        });
    for (int i = 0; i < reviewers; ++i)
        test::exchange(port, Call{"DELETE", paths[std::size_t(i)], {}, {}, {}, {}}.signedBy(
                                 w.pairs[std::size_t(i)].maker, w.pairs[std::size_t(i)].nextTime()));
    report(state, times);
}
BENCHMARK(BM_MakersFetch)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// nginx from the distribution serving the same bytes from a file, to the
// same 100 clients at once.
void BM_NginxServesTheSameBytes(benchmark::State& state)
{
    World& w = world();
    test::Nginx nginx;
    QFile file(nginx.folder() + "/www/package");
    file.open(QIODevice::WriteOnly);
    file.write(w.package);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (const QString failure = nginx.start(QStringLiteral("server { listen 127.0.0.1:%PORT%; root %FOLDER%/www; }"));
        !failure.isEmpty()) {
        state.SkipWithError(failure.toStdString().c_str());
        return;
    }
    const quint16 port = nginx.port();
    Times times;
    for (auto _ : state)
        everyoneDownloads(times, [port](int) { return test::exchange(port, Call{"GET", "/package", {}, {}, {}, {}}); });
    report(state, times);
}
BENCHMARK(BM_NginxServesTheSameBytes)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// 10,000 connections that send nothing, held for as long as a head may take.
void BM_IdleConnectionsMemory(benchmark::State& state)
{
    World& w = world();
    const qint64 before = residentKiB(w.service->pid());
    qint64 held = 0, peak = 0;
    for (auto _ : state) {
        std::vector<int> fds;
        for (int i = 0; i < 10'000; ++i)
            if (const int fd = test::connectTo(w.service->port()); fd >= 0)
                fds.push_back(fd);
        held = qint64(fds.size());
        QThread::msleep(500);
        // Each one really is taken: the service still answers beside them.
        test::exchange(w.service->port(), Call{"GET", "/v1/links/AAAAAAAA", {}, {}, {}, {}});
        peak = std::max(peak, residentKiB(w.service->pid()));
        for (int fd : fds)
            ::close(fd);
    }
    state.counters["connections"] = double(held);
    state.counters["service_rss_mb_before"] = double(before) / 1024;
    state.counters["service_rss_mb_held"] = double(peak) / 1024;
}
BENCHMARK(BM_IdleConnectionsMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A connection that has begun a head and sends the rest one byte at a time.
int slowConnection(quint16 port)
{
    const int fd = test::connectTo(port);
    if (fd >= 0)
        ::send(fd, "G", 1, MSG_NOSIGNAL);
    return fd;
}

// Reviewers' round trips beside state.range(0) connections that send their
// head one byte every 5 s. The service ends each when its head deadline
// passes; like an attacker, the bench opens another at once, so that as
// many are there all the time.
void BM_FetchBesideSlowConnections(benchmark::State& state)
{
    World& w = world();
    const quint16 port = w.service->port();
    std::vector<int> slow;
    for (int i = 0; i < state.range(0); ++i)
        if (const int fd = slowConnection(port); fd >= 0)
            slow.push_back(fd);
    std::atomic<bool> stop{false};
    int reopened = 0;
    std::thread drip([&] {
        for (int tick = 0; !stop; ++tick) {
            QThread::msleep(100);
            for (int& fd : slow) {
                char byte;
                const ssize_t peeked = fd < 0 ? 0 : ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
                if (peeked >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    if (fd >= 0)
                        ::close(fd);
                    fd = slowConnection(port);
                    ++reopened;
                } else if (tick % 50 == 49) {
                    ::send(fd, "E", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
        }
    });
    Times times;
    for (auto _ : state)
        everyReviewerOnce(w, times);
    stop = true;
    drip.join();
    for (int fd : slow)
        if (fd >= 0)
            ::close(fd);
    state.counters["slow_connections"] = double(slow.size());
    state.counters["slow_ended_by_service"] = reopened;
    report(state, times);
}
BENCHMARK(BM_FetchBesideSlowConnections)->Arg(0)->Arg(1000)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
