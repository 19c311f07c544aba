// The built mailbox service under load, on loopback: 100 reviewers each
// posting a package of about 350 KB while their makers list, download and
// delete it; nginx serving the same bytes from a file beside it; 10,000
// idle connections against the service's memory; and the latency of
// downloads while 1,000 slow connections drip their heads a byte at a time.
#include "server/Service.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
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

struct World {
    QTemporaryDir dir;
    std::unique_ptr<test::Service> service;
    std::vector<Pair> pairs;
    QByteArray package;

    World()
    {
        service = std::make_unique<test::Service>(
            dir.path() + "/data",
            QStringList{"--max-per-address", "30000", "--max-connections", "30000", "--rate-per-address", "1000000",
                        "--unsigned-rate-per-address", "1000000", "--rate-per-key", "1000000", "--daily-packages",
                        "1000000"});
        package.resize(packageBytes);
        for (qsizetype i = 0; i < package.size(); ++i)
            package[i] = char(QRandomGenerator::global()->generate());
        for (int i = 0; i < reviewers; ++i) {
            QByteArray seed(32, '\0');
            seed[0] = char(i);
            seed[1] = 'm';
            const SigningKey maker = *SigningKey::fromRaw(seed);
            seed[1] = 'r';
            Pair pair{maker, b64(QByteArray::number(1'000'000'000'000'000 + i).left(16)), {}, *SigningKey::fromRaw(seed), 0};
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

World& world()
{
    static World made;
    return made;
}

// One reviewer's upload and its maker's list, download and delete; the
// upload's and the download's times.
std::pair<double, double> roundTrip(World& w, Pair& pair)
{
    const quint16 port = w.service->port();
    auto start = std::chrono::steady_clock::now();
    Call upload{"POST", "/v1/inboxes/" + pair.inbox + "/packages", w.package, {}, {}, {}};
    upload.header("X-Tolvan-Token", b64(pair.token)).header("X-Tolvan-Sender", b64(pair.reviewer.publicKey()));
    const bool posted = test::exchange(port, upload).status == 201;
    const double up = elapsedMs(start);
    start = std::chrono::steady_clock::now();
    const test::Answer list =
        test::exchange(port, Call{"GET", "/v1/inboxes/" + pair.inbox + "/packages", {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
    const qsizetype at = list.body.indexOf("\"id\":\"");
    if (!posted || at < 0)
        return {up, -1};
    const QByteArray id = list.body.mid(at + 6, 36);
    const test::Answer got = test::exchange(
        port, Call{"GET", "/v1/inboxes/" + pair.inbox + "/packages/" + id, {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
    const double down = got.body.size() == packageBytes ? elapsedMs(start) : -1;
    test::exchange(port,
                   Call{"DELETE", "/v1/inboxes/" + pair.inbox + "/packages/" + id, {}, {}, {}, {}}.signedBy(pair.maker, pair.nextTime()));
    return {up, down};
}

void report(benchmark::State& state, const std::vector<double>& up, const std::vector<double>& down, int failed)
{
    state.counters["upload_p50_ms"] = percentile(up, 0.5);
    state.counters["upload_p99_ms"] = percentile(up, 0.99);
    state.counters["fetch_p50_ms"] = percentile(down, 0.5);
    state.counters["fetch_p99_ms"] = percentile(down, 0.99);
    state.counters["failed"] = failed;
    state.SetBytesProcessed(std::int64_t(up.size() + down.size()) * packageBytes);
}

void BM_ReviewersPostAndMakersFetch(benchmark::State& state)
{
    World& w = world();
    if (!w.service->running()) {
        state.SkipWithError("the service did not start");
        return;
    }
    std::vector<double> up, down;
    int failed = 0;
    for (auto _ : state) {
        std::vector<std::pair<double, double>> times(reviewers);
        std::vector<std::thread> threads;
        for (int i = 0; i < reviewers; ++i)
            threads.emplace_back([&, i] { times[std::size_t(i)] = roundTrip(w, w.pairs[std::size_t(i)]); });
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& [u, d] : times) {
            up.push_back(u);
            if (d < 0)
                ++failed;
            else
                down.push_back(d);
        }
    }
    report(state, up, down, failed);
}
// Each maker signs three requests a round, within the 550 s its times may span.
BENCHMARK(BM_ReviewersPostAndMakersFetch)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// nginx from the distribution serving the same bytes from a file, to the
// same 100 clients at once.
void BM_NginxServesTheSameBytes(benchmark::State& state)
{
    QString nginx = qEnvironmentVariable("TOLVAN_NGINX");
    if (nginx.isEmpty())
        nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/local/sbin"});
    if (nginx.isEmpty()) {
        state.SkipWithError("no nginx (set TOLVAN_NGINX to its binary)");
        return;
    }
    World& w = world();
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/www");
    QDir().mkpath(dir.path() + "/logs");
    QFile file(dir.path() + "/www/package");
    file.open(QIODevice::WriteOnly);
    file.write(w.package);
    file.close();
    // nginx's workers drop to another user when it starts as root.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther;
    QFile::setPermissions(dir.path(), readable);
    QFile::setPermissions(dir.path() + "/www", readable);
    QFile::setPermissions(file.fileName(), readable);
    // A port the system is not using now.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    ::close(probe);
    QFile config(dir.path() + "/nginx.conf");
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral("worker_processes auto; daemon off; pid %1/nginx.pid; error_log %1/logs/error.log;\n"
                                "events { worker_connections 4096; }\n"
                                "http { access_log off; client_body_temp_path %1/tmp; proxy_temp_path %1/tmp;\n"
                                "  fastcgi_temp_path %1/tmp; uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
                                "  server { listen 127.0.0.1:%2; root %1/www; } }\n")
                     .arg(dir.path())
                     .arg(port)
                     .toUtf8());
    config.close();
    QProcess server;
    server.start(nginx, {"-p", dir.path(), "-c", dir.path() + "/nginx.conf"});
    if (!server.waitForStarted(5'000)) {
        state.SkipWithError("nginx did not start");
        return;
    }
    for (int i = 0; i < 100 && test::exchange(port, Call{"GET", "/package", {}, {}, {}, {}}, 100).status != 200; ++i)
        QThread::msleep(20);
    std::vector<double> down;
    int failed = 0;
    for (auto _ : state) {
        std::vector<double> times(reviewers);
        std::vector<std::thread> threads;
        for (int i = 0; i < reviewers; ++i)
            threads.emplace_back([&, i] {
                const auto start = std::chrono::steady_clock::now();
                const bool whole = test::exchange(port, Call{"GET", "/package", {}, {}, {}, {}}).body.size() == packageBytes;
                times[std::size_t(i)] = whole ? elapsedMs(start) : -1;
            });
        for (std::thread& thread : threads)
            thread.join();
        for (double t : times)
            t < 0 ? void(++failed) : down.push_back(t);
    }
    server.terminate();
    server.waitForFinished(5'000);
    report(state, {}, down, failed);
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

int openConnection(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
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
            if (const int fd = openConnection(w.service->port()); fd >= 0)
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

// Downloads of 100 makers at once, beside state.range(0) connections that
// send their head one byte every 5 s.
void BM_FetchBesideSlowConnections(benchmark::State& state)
{
    World& w = world();
    std::vector<int> slow;
    for (int i = 0; i < state.range(0); ++i)
        if (const int fd = openConnection(w.service->port()); fd >= 0) {
            ::send(fd, "G", 1, MSG_NOSIGNAL);
            slow.push_back(fd);
        }
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        for (int tick = 0; !stop; ++tick) {
            QThread::msleep(100);
            if (tick % 50 == 49)
                for (int fd : slow)
                    ::send(fd, "E", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    });
    std::vector<double> up, down;
    int failed = 0;
    for (auto _ : state) {
        std::vector<std::pair<double, double>> times(reviewers);
        std::vector<std::thread> threads;
        for (int i = 0; i < reviewers; ++i)
            threads.emplace_back([&, i] { times[std::size_t(i)] = roundTrip(w, w.pairs[std::size_t(i)]); });
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& [u, d] : times) {
            up.push_back(u);
            d < 0 ? void(++failed) : down.push_back(d);
        }
    }
    stop = true;
    drip.join();
    for (int fd : slow)
        ::close(fd);
    state.counters["slow_connections"] = double(slow.size());
    report(state, up, down, failed);
}
BENCHMARK(BM_FetchBesideSlowConnections)->Arg(0)->Arg(1000)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
