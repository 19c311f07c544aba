// The mailbox client's request layer beside its bare parts, in one run.
// Goals: signing a request (its text, the time, one Ed25519 signature, the
// header's base64url) at most 60 µs, beside a bare SigningKey::sign of the
// same text (≈ 26 µs); a signed POST to the local test server, which checks
// the signature, at most 3 ms median and within 0.5 ms of a bare POST of the
// same body on the same HTTP session; a sync of 50 pending invites, each
// registration recorded in Invites.json, at most 150 ms.
#include "EventLoopWait.h"

#include "core/Http.h"
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"
#include "platform/FileKeyring.h"
#include "support/ManualClock.h"
#include "support/mailbox/MailboxServer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace tolvan;

namespace {

const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const QString inbox = QStringLiteral("AAECAwQFBgcICQoLDA0ODw");

const SigningKey& key()
{
    static const SigningKey made = *SigningKey::fromRaw(seed);
    return made;
}

QByteArray registration()
{
    return "{\"inbox\":\"" + inbox.toLatin1() + "\",\"signKey\":\"" + base64url(key().publicKey()).toLatin1() + "\"}";
}

// The server and the client's set-up, shared by the benchmarks of this run.
struct World {
    test::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'741'942'800, Qt::UTC)};
    test::MailboxServer server{clock};
    QString folder = QDir::homePath() + "/.local/share/Tolvan";
    FileKeyring keyring{folder + "/Keyring"};
    std::unique_ptr<InviteStore> store;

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
        Mailbox::configure(config);
        server.on("POST", "/bare", test::MailboxServer::Behaviour::answer(200));
    }
};

World& world()
{
    static World made;
    return made;
}

void SignRequest(benchmark::State& state)
{
    const QByteArray body = registration();
    qint64 now = 1'741'942'800;
    for (auto _ : state) {
        const qint64 time = Mailbox::nextSigningTime(++now);
        const QByteArray text = Mailbox::signingText("POST", "/v1/inboxes", time, body);
        const QByteArray header = base64url(*key().sign(text)).toLatin1();
        benchmark::DoNotOptimize(header);
    }
}
BENCHMARK(SignRequest);

void BareSign(benchmark::State& state)
{
    const QByteArray text = Mailbox::signingText("POST", "/v1/inboxes", 1'741'942'800, registration());
    for (auto _ : state) {
        auto signature = key().sign(text);
        benchmark::DoNotOptimize(signature);
    }
}
BENCHMARK(BareSign);

void SignedPost(benchmark::State& state)
{
    World& w = world();
    Mailbox::Outgoing outgoing;
    outgoing.method = "POST";
    outgoing.path = QStringLiteral("/inboxes");
    outgoing.body = registration();
    outgoing.sign = key();
    for (auto _ : state) {
        // Each signing time a second later, so that the server's window holds.
        state.PauseTiming();
        w.clock.advance(std::chrono::seconds(1));
        state.ResumeTiming();
        QFuture<Mailbox::Answer> answer = Mailbox::request(outgoing);
        if (!bench::waitFor([&] { return answer.isFinished(); }, 5000) || !answer.result()) {
            state.SkipWithError("the signed POST failed");
            return;
        }
    }
    if (w.server.log().last().verdict != u"ok")
        state.SkipWithError("the server did not verify the signature");
}
BENCHMARK(SignedPost)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BarePost(benchmark::State& state)
{
    World& w = world();
    QNetworkRequest request(QUrl(w.server.baseUrl().toString() + "/bare"));
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray body = registration();
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(Http::session().post(request, body));
        if (!bench::waitFor([&] { return reply->isFinished(); }, 5000) || reply->readAll().size() != 0) {
            state.SkipWithError("the bare POST failed");
            return;
        }
    }
}
BENCHMARK(BarePost)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void SyncFiftyInvites(benchmark::State& state)
{
    World& w = world();
    while (w.store->file().invites.size() < 50)
        w.store->make(std::nullopt, QStringLiteral("shop"));
    for (auto _ : state) {
        state.PauseTiming();
        w.clock.advance(std::chrono::seconds(120));
        for (const InviteStore::Made& invite : w.store->file().invites)
            w.store->setRegistered(invite.token, false);
        state.ResumeTiming();
        QFuture<Mailbox::SyncOutcome> outcome = Mailbox::syncInvites();
        if (!bench::waitFor([&] { return outcome.isFinished(); }, 10'000) || outcome.result().failure
            || !outcome.result().refused.isEmpty()) {
            state.SkipWithError("the sync failed");
            return;
        }
    }
}
BENCHMARK(SyncFiftyInvites)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
