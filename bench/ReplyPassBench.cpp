// The board's reply pass beside bare signed requests, in one run: a pass
// over 100 due cards (one Ed25519 signature, one HPKE seal and one signed
// POST each, one at a time, the board saved after each) against the local
// test server, and 100 signed POSTs of the same size to the same route made
// one after another by the mailbox client without the board. Goal: the pass at most 1.3 times
// the bare requests.
#include "EventLoopWait.h"

#include "exchange/DeviceKeys.h"
#include "exchange/Identity.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "core/SupportFiles.h"
#include "inbox/BoardStore.h"
#include "inbox/Reply.h"
#include "mailbox/Mailbox.h"
#include "mailbox/MailboxRequest.h"
#include "platform/FileKeyring.h"
#include "support/ManualClock.h"
#include "support/mailbox/MailboxServer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

using namespace tolvan;

namespace {

constexpr int cards = 100;
const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

struct World {
    test::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'741'942'800, Qt::UTC)};
    test::MailboxServer server{clock};
    QString folder = QDir::homePath() + "/.local/share/Tolvan";
    FileKeyring keyring{folder + "/Keyring"};
    std::unique_ptr<InviteStore> store;
    Invite invite;
    QString boardPath = folder + "/Board.json";
    QJsonArray dueCards;
    qsizetype sealedSize = 0;

    World()
    {
        QDir().mkpath(folder);
        QFile::remove(folder + "/Invites.json");
        keyring.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("sign"), seed);
        keyring.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("seal"), QByteArray(32, 's'));
        DeviceKeys::shared().restart(keyring);
        store = std::make_unique<InviteStore>(folder + "/Invites.json", clock);
        Mailbox::Config config;
        config.baseUrl = server.baseUrl();
        config.clock = &clock;
        config.invites = [this]() -> InviteStore& { return *store; };
        config.supportFile = [this](const QString& path) { return folder + "/" + path; };
        Mailbox::configure(config);
        invite = *store->make(std::nullopt, QStringLiteral("Review"));
        QFuture<Mailbox::SyncOutcome> synced = Mailbox::syncInvites();
        bench::waitFor([&] { return synced.isFinished(); }, 10'000);

        const Identity own = *Identity::current();
        for (int i = 0; i < cards; ++i) {
            BoardStore::Card card;
            card.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            card.from = QStringLiteral("Rita");
            card.token = invite.token;
            card.title = QStringLiteral("Button colour");
            card.images = 2;
            card.receivedAt = clock.now();
            card.state = EditState::done;
            card.note = QStringLiteral("Made the button blue and moved it to the right.");
            card.updatedAt = clock.now();
            card.replyKey = base64url(own.seal.publicKey());
            dueCards.append(card.toJson());
        }
        const Reply reply{.v = 1,
                          .package = QStringLiteral("00000000-0000-4000-8000-000000000000"),
                          .state = QStringLiteral("done"),
                          .note = QStringLiteral("Made the button blue and moved it to the right."),
                          .at = 1'741'942'800,
                          .sig = std::nullopt};
        sealedSize = reply.sealed(own.seal.publicKey(), own)->size();
    }
};

World& world()
{
    static World made;
    return made;
}

void ReplyPassOfHundredCards(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        w.clock.advance(std::chrono::seconds(2 * cards));
        save(w.dueCards, w.boardPath);
        BoardStore board(w.boardPath, w.clock, w.store.get());
        w.server.clearLog();
        state.ResumeTiming();
        QFuture<void> pass = board.syncReplies();
        if (!bench::waitFor([&] { return pass.isFinished(); }, 60'000)
            || std::ranges::any_of(board.cards(), [](const BoardStore::Card& card) { return !card.told; })) {
            state.SkipWithError("the pass did not send every card");
            return;
        }
    }
}
BENCHMARK(ReplyPassOfHundredCards)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

void HundredSignedPosts(benchmark::State& state)
{
    World& w = world();
    Mailbox::Outgoing outgoing;
    outgoing.method = "POST";
    // The same route and body size as a reply, so the server does the same
    // work: the signature checked and the body kept.
    outgoing.path = "/inboxes/" + w.store->file().inbox + "/replies";
    outgoing.body = "{\"body\":\"" + base64url(QByteArray(w.sealedSize, 'r')).toLatin1() + "\",\"to\":\""
        + Mailbox::tokenHash(w.invite.token)->toLatin1() + "\"}";
    outgoing.sign = *SigningKey::fromRaw(seed);
    for (auto _ : state) {
        state.PauseTiming();
        w.clock.advance(std::chrono::seconds(2 * cards));
        state.ResumeTiming();
        for (int i = 0; i < cards; ++i) {
            QFuture<Mailbox::Answer> answer = Mailbox::request(outgoing);
            if (!bench::waitFor([&] { return answer.isFinished(); }, 5000) || !answer.result()) {
                state.SkipWithError("a signed POST failed");
                return;
            }
        }
    }
}
BENCHMARK(HundredSignedPosts)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
