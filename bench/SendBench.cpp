// Sending a review draft of 10 shots of 1568×882 WebP: sendFeedback() on the
// main thread until the post has started (reading the draft, building,
// sealing and handing the bytes to the network), beside
// FeedbackPackage::seal() of the same draft in the same run, which is all of
// that work but the start of the post. And the send window over 40 shots:
// from showSendWindow() to its first frame, with the thumbnails that frame
// decoded as a counter. Goals: sendFeedback ≤ 40 ms; first frame ≤ 100 ms.
#include "ReviewerDesk.h"

#include "exchange/AgreementKey.h"
#include "exchange/FeedbackPackage.h"
#include "foundation/Encodings.h"
#include "mailbox/Mailbox.h"
#include "review/SendView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

using namespace tolvan;

namespace {

// A reviewer with an identity, one accepted invite and a draft of `shots`.
struct Reviewer {
    explicit Reviewer(int shots)
    {
        Invite to;
        to.name = QStringLiteral("Ann");
        to.label = QStringLiteral("Shop");
        to.inbox = base64url(QByteArray(16, 'i'));
        to.token = base64url(QByteArray(32, 't'));
        to.sealKey = base64url(AgreementKey::generate()->publicKey());
        to.signKey = base64url(QByteArray(32, 's'));
        desk.accept(to);
        draft = desk.draft(shots);
        // Nobody answers there: the post starts and fails later, unseen.
        Mailbox::Config config = Mailbox::Config::standard();
        config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        Mailbox::configure(config);
    }

    bench::ReviewerDesk desk;
    ReviewActions& actions = desk.actions;
    const Invite& invite = desk.invite;
    SessionStore::Last draft;
};

void SendFeedbackUntilThePostStarts(benchmark::State& state)
{
    Reviewer reviewer(10);
    for (auto _ : state) {
        const auto error = reviewer.actions.sendFeedback(reviewer.draft.session.entries, reviewer.draft.dir,
                                                         QStringLiteral("Bo"), {}, reviewer.invite);
        if (error)
            state.SkipWithError(error->toStdString().c_str());
        state.PauseTiming();
        while (reviewer.actions.posting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.ResumeTiming();
    }
}
BENCHMARK(SendFeedbackUntilThePostStarts)->Unit(benchmark::kMillisecond)->Iterations(20);

void SealTheSameDraft(benchmark::State& state)
{
    Reviewer reviewer(10);
    for (auto _ : state) {
        auto sealed = FeedbackPackage::seal(reviewer.draft.session.entries, {}, reviewer.draft.dir, QStringLiteral("Bo"),
                                            std::nullopt, reviewer.invite, std::nullopt, {});
        if (!sealed)
            state.SkipWithError("not sealed");
        benchmark::DoNotOptimize(sealed);
    }
}
BENCHMARK(SealTheSameDraft)->Unit(benchmark::kMillisecond)->Iterations(20);

void SendWindowFirstFrame(benchmark::State& state)
{
    Reviewer reviewer(40);
    qint64 decoded = 0;
    for (auto _ : state) {
        const qint64 before = SendView::thumbnailsDecoded();
        reviewer.actions.showSendWindow();
        QWidget* window = reviewer.actions.sendWindow();
        // The first frame: everything laid out and painted once.
        QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
        window->render(&frame);
        benchmark::DoNotOptimize(frame);
        decoded = SendView::thumbnailsDecoded() - before;
        state.PauseTiming();
        reviewer.actions.closeSendWindow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["thumbnails"] = double(decoded);
}
BENCHMARK(SendWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
