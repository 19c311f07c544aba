// Invites beside their bare parts, in one run. Goals: "Make the link" to the
// link on the clipboard (store and sign the invite, register its token,
// seal and post the short link) against the local mailbox test server, at
// most 30 ms, beside the same two requests sent bare on the same HTTP
// session; the reviewers page built again over 200 invites in 40 labels, at
// most 16 ms, beside the label sort alone.
#include "EventLoopWait.h"

#include "core/Http.h"
#include "core/Preferences.h"
#include "exchange/DeviceKeys.h"
#include "exchange/InviteStore.h"
#include "foundation/Encodings.h"
#include "mailbox/Mailbox.h"
#include "platform/FileKeyring.h"
#include "review/InviteActions.h"
#include "review/Prompts.h"
#include "review/ReviewersPage.h"
#include "exchange/RecipientStore.h"
#include "support/ManualClock.h"
#include "support/mailbox/MailboxServer.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

using namespace tolvan;

namespace {

const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

struct World {
    test::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'741'942'800, Qt::UTC)};
    test::MailboxServer server{clock};
    QString folder = QDir::homePath() + "/.local/share/Tolvan";
    FileKeyring keyring{folder + "/Keyring"};
    std::unique_ptr<InviteStore> store;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<RecipientStore> recipients;
    Prompts prompts;

    World()
    {
        QDir().mkpath(folder);
        keyring.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("sign"), seed);
        keyring.add(QStringLiteral("app.tolvan.linux.identity"), QStringLiteral("seal"), QByteArray(32, 's'));
        DeviceKeys::shared().restart(keyring);
        store = std::make_unique<InviteStore>(folder + "/Invites.json", clock);
        prefs = std::make_unique<Preferences>(folder + "/bench.ini");
        recipients = std::make_unique<RecipientStore>(folder + "/Recipients.json", clock);
        Mailbox::Config config;
        config.baseUrl = server.baseUrl();
        config.clock = &clock;
        config.invites = [this]() -> InviteStore& { return *store; };
        config.webAddress = QStringLiteral("https://x.example");
        Mailbox::configure(config);
        server.on("POST", "/bare", test::MailboxServer::Behaviour::answer(201, "{\"id\":\"abcdefgh\"}"));
        // The dialog is answered at once; the link alert too.
        prompts.setAlertRunner([](const Prompts::Alert& alert, std::function<void(int)> done) {
            const bool dialog = alert.buttons.size() > 1;
            done(0);
            if (alert.accessory && !dialog)
                delete alert.accessory;
        });
    }
};

World& world()
{
    static World made;
    return made;
}

void MakeTheLink(benchmark::State& state)
{
    World& w = world();
    InviteActions actions({*w.recipients, *w.store, *w.prefs, w.prompts});
    QString copied;
    actions.copyLink = [&](const QString& link) { copied = link; };
    actions.askNotifications = [] {};
    // The first run registers the inbox, which later runs do not repeat.
    actions.makeInvite();
    bench::waitFor([&] { return !copied.isEmpty(); }, 5000);
    for (auto _ : state) {
        state.PauseTiming();
        w.clock.advance(std::chrono::seconds(1));
        copied.clear();
        state.ResumeTiming();
        actions.makeInvite();
        if (!bench::waitFor([&] { return !copied.isEmpty(); }, 5000) || !copied.contains(u"/i/")) {
            state.SkipWithError("no short link on the clipboard");
            return;
        }
    }
}
BENCHMARK(MakeTheLink)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)->ReportAggregatesOnly(true);

// The token's registration and the link's post, unsigned, as bare POSTs.
void BareRequests(benchmark::State& state)
{
    World& w = world();
    QNetworkRequest request(QUrl(w.server.baseUrl().toString() + "/bare"));
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray token = "{\"tokenHash\":\"" + QByteArray(43, 'A') + "\",\"expiresAt\":1744534800}";
    const QByteArray link = "{\"tokenHash\":\"" + QByteArray(43, 'A') + "\",\"blob\":\"" + QByteArray(900, 'B') + "\"}";
    for (auto _ : state) {
        for (const QByteArray& body : {token, link}) {
            std::unique_ptr<QNetworkReply> reply(Http::session().post(request, body));
            if (!bench::waitFor([&] { return reply->isFinished(); }, 5000) || reply->error() != QNetworkReply::NoError) {
                state.SkipWithError("the bare POST failed");
                return;
            }
        }
    }
}
BENCHMARK(BareRequests)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3)->ReportAggregatesOnly(true);

// 200 invites in 40 labels, every second one bound to one of ten people.
InviteStore& twoHundred()
{
    static InviteStore* made = [] {
        World& w = world();
        auto* store = new InviteStore(w.folder + "/Invites-200.json", w.clock);
        for (int i = 0; i < 200; ++i) {
            const QString token =
                store->make(std::nullopt, QStringLiteral("Project %1").arg(i % 40 + 1)).value().token;
            if (i % 2)
                store->bind(token, QStringLiteral("Person %1").arg(i % 10), QStringLiteral("F%1").arg(i % 10),
                            base64url(QByteArray(32, char('a' + i % 10))));
        }
        return store;
    }();
    return *made;
}

void ReviewersPageRebuild(benchmark::State& state)
{
    World& w = world();
    ReviewersPage page(twoHundred(), *w.prefs, w.prompts);
    page.resize(620, 4000);
    for (auto _ : state) {
        // The new rows laid out and the old ones deleted, as the event loop
        // of the running program does right after.
        page.rebuild();
        QCoreApplication::sendPostedEvents(nullptr, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(ReviewersPageRebuild)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void LabelSortAlone(benchmark::State& state)
{
    const QList<InviteStore::Made> live = twoHundred().live();
    for (auto _ : state) {
        QStringList labels;
        for (const InviteStore::Made& invite : live)
            if (!labels.contains(invite.label))
                labels.append(invite.label);
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(labels.begin(), labels.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        benchmark::DoNotOptimize(labels);
    }
}
BENCHMARK(LabelSortAlone)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
