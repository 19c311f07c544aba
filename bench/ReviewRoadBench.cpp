// The review road on one computer against the local mailbox test server,
// and the reviewer's board:
// - RoadSendToInbox: the reviewer's sendFeedback() of a draft of 10 shots
//   of 1568×882 WebP until the post is done, then the maker's
//   Mailbox::fetch() until the edits are an item of the inbox (opened,
//   verified, stored, on the board). Goal ≤ 150 ms.
// - BarePostFetchOpen: in the same run, the same sealed bytes posted and
//   fetched bare, each opened with FeedbackPackage::open and nothing more:
//   the network and crypto floor under the road.
// - MyEditsRebuild300 / MyEditsFrame300: the "My edits" board over 300 sent
//   items built anew (laid out), and built and painted. Goal ≤ 16 ms.
// Counters: the sealed package's size.
#include "EventLoopWait.h"
#include "ReviewerDesk.h"

#include "core/Notify.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/InviteStore.h"
#include "foundation/CanonicalJson.h"
#include "inbox/BoardStore.h"
#include "inbox/FeedbackInbox.h"
#include "inbox/InboxReceiver.h"
#include "mailbox/Mailbox.h"
#include "review/MyEditsView.h"
#include "support/ManualClock.h"
#include "support/mailbox/MailboxServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QLayout>

using namespace tolvan;

namespace {

// Opens what it is handed and keeps nothing: the bare floor of a fetch.
class OpeningReceiver final : public Mailbox::PackageReceiver {
public:
    Mailbox::Receipt receive(const QByteArray& sealed, bool) override
    {
        const auto opened = FeedbackPackage::open(sealed);
        if (opened) {
            QDir(opened->folder).removeRecursively();
            ++received;
        }
        return {opened ? Mailbox::Receipt::Kind::newItem : Mailbox::Receipt::Kind::refused, QString()};
    }
    qint64 received = 0;
};

// One computer that is maker and reviewer at once: the maker's invite,
// accepted by the reviewer's side, the test server between them.
struct Road {
    test::ManualClock clock{QDateTime::currentDateTimeUtc()};
    test::MailboxServer server{clock};
    bench::ReviewerDesk desk{clock};
    QString dir = desk.dir.path();
    std::unique_ptr<InviteStore> invites;
    Invite invite;
    std::unique_ptr<BoardStore> board;
    Notify notify{QDBusConnection(QStringLiteral("tolvan-bench-no-bus"))};
    std::unique_ptr<FeedbackInbox> inbox;
    std::unique_ptr<InboxReceiver> receiver;

    Road()
    {
        invites = std::make_unique<InviteStore>(dir + "/Invites.json", clock);
        Mailbox::Config config;
        config.baseUrl = server.baseUrl();
        config.clock = &clock;
        config.invites = [this]() -> InviteStore& { return *invites; };
        config.supportFile = [this](const QString& path) { return dir + "/Support/" + path; };
        Mailbox::configure(config);
        invite = *invites->make(std::nullopt, QStringLiteral("Shop"));
        QFuture<Mailbox::SyncOutcome> synced = Mailbox::syncInvites();
        bench::waitFor([&] { return synced.isFinished(); }, 10'000);
        desk.accept(invite);
        board = std::make_unique<BoardStore>(dir + "/Board.json", clock, invites.get());
        inbox = std::make_unique<FeedbackInbox>(dir + "/Inbox",
                                                FeedbackInbox::Services{invites.get(), board.get(), &desk.prefs, &notify});
        receiver = std::make_unique<InboxReceiver>(inbox.get());
    }

    // A new draft of the 10 shots, each with a note.
    SessionStore::Last draft() { return desk.draft(10); }
};

Road& road()
{
    static Road made;
    return made;
}

void RoadSendToInbox(benchmark::State& state)
{
    Road& r = road();
    Mailbox::setReceiver(r.receiver.get());
    qint64 size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const SessionStore::Last draft = r.draft();
        const qsizetype before = r.inbox->items().size();
        r.server.clearLog();
        state.ResumeTiming();
        if (const auto error = r.desk.actions.sendFeedback(draft.session.entries, draft.dir, QStringLiteral("Bo"), {},
                                                       r.invite)) {
            state.SkipWithError(error->toStdString().c_str());
            break;
        }
        if (!bench::waitFor([&] { return !r.desk.actions.posting(); }, 30'000)) {
            state.SkipWithError("the post did not end");
            break;
        }
        QFuture<qint64> fetched = Mailbox::fetch();
        if (!bench::waitFor([&] { return fetched.isFinished() && r.inbox->items().size() > before; }, 30'000)) {
            state.SkipWithError("the edits did not reach the inbox");
            break;
        }
        state.PauseTiming();
        const auto posts = r.server.requests("POST", "/inboxes/" + r.invite.inbox + "/packages");
        if (!posts.isEmpty())
            size = posts.last().body.size();
        state.ResumeTiming();
    }
    Mailbox::setReceiver(nullptr);
    state.counters["postedBytes"] = double(size);
}
BENCHMARK(RoadSendToInbox)->Unit(benchmark::kMillisecond)->Iterations(10);

void BarePostFetchOpen(benchmark::State& state)
{
    Road& r = road();
    const SessionStore::Last draft = r.draft();
    const auto sealed = FeedbackPackage::seal(draft.session.entries, {}, draft.dir, QStringLiteral("Bo"), std::nullopt,
                                              r.invite, std::nullopt, {});
    if (!sealed) {
        state.SkipWithError("not sealed");
        return;
    }
    OpeningReceiver bare;
    Mailbox::setReceiver(&bare);
    for (auto _ : state) {
        const qint64 before = bare.received;
        QFuture<Mailbox::Result<void>> posted = Mailbox::post(sealed->bytes, r.invite);
        if (!bench::waitFor([&] { return posted.isFinished(); }, 30'000) || !posted.result()) {
            state.SkipWithError("the bare post failed");
            break;
        }
        QFuture<qint64> fetched = Mailbox::fetch();
        if (!bench::waitFor([&] { return fetched.isFinished() && bare.received > before; }, 30'000)) {
            state.SkipWithError("the bare fetch took nothing");
            break;
        }
    }
    Mailbox::setReceiver(nullptr);
    state.counters["postedBytes"] = double(sealed->bytes.size());
}
BENCHMARK(BarePostFetchOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// 300 sent items over every state, seven projects, notes on a third.
struct Board {
    QTemporaryDir dir;
    RecipientStore recipients{dir.path() + "/Recipients.json"};
    std::unique_ptr<SentStore> sent;
    std::unique_ptr<MyEditsView> view;

    Board()
    {
        QJsonArray items;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 300; ++i) {
            SentStore::Sent item{.id = QStringLiteral("item-%1").arg(i),
                                 .recipient = QStringLiteral("invite"),
                                 .maker = QStringLiteral("Ann"),
                                 .label = QStringLiteral("Project %1").arg(i % 7),
                                 .title = QStringLiteral("The price wraps under the button on the checkout page %1").arg(i),
                                 .images = 1 + i % 9,
                                 .sentAt = start.addSecs(-60 * i),
                                 .state = allEditStates[i % allEditStates.size()],
                                 .note = i % 3 == 0 ? std::optional(QStringLiteral("Moved the price next to the button."))
                                                    : std::nullopt,
                                 .folder = std::nullopt,
                                 .replyAt = std::nullopt,
                                 .updatedAt = start};
            items.append(item.toJson());
        }
        QDir().mkpath(dir.path() + "/Review");
        QFile file(dir.path() + "/Review/Sent.json");
        file.open(QIODevice::WriteOnly);
        file.write(canonicalJSON(items).value_or(QByteArray()));
        file.close();
        sent = std::make_unique<SentStore>(dir.path() + "/Review/Sent.json", recipients);
        view = std::make_unique<MyEditsView>(
            *sent, [](const SentStore::Sent&, bool, const QString&) {
                return QtFuture::makeReadyFuture(std::optional<QString>());
            },
            [](const QString&) { return std::optional<Session>(); });
        view->resize(1180, 720);
        view->show();
        QCoreApplication::processEvents();
    }
};

void MyEditsRebuild300(benchmark::State& state)
{
    Board board;
    qsizetype cards = 0;
    for (auto _ : state) {
        board.view->rebuild();
        board.view->layout()->activate();
        state.PauseTiming();
        cards = board.view->findChildren<QWidget*>(QStringLiteral("card")).size();
        state.ResumeTiming();
        state.PauseTiming();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cards"] = double(cards);
}
BENCHMARK(MyEditsRebuild300)->Unit(benchmark::kMillisecond)->Iterations(30);

void MyEditsFrame300(benchmark::State& state)
{
    Board board;
    QImage frame(board.view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        board.view->rebuild();
        board.view->render(&frame);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(MyEditsFrame300)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
