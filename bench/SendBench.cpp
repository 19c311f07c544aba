// Sending a review draft of 10 shots of 1568×882 WebP: sendFeedback() on the
// main thread until the post has started (reading the draft, building,
// sealing and handing the bytes to the network), beside
// FeedbackPackage::seal() of the same draft in the same run, which is all of
// that work but the start of the post. And the send window over 40 shots:
// from showSendWindow() to its first frame, with the thumbnails that frame
// decoded as a counter. Goals: sendFeedback ≤ 40 ms; first frame ≤ 100 ms.
#include "core/AppMode.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "exchange/AgreementKey.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "exchange/RecipientStore.h"
#include "foundation/Encodings.h"
#include "inbox/SentStore.h"
#include "mailbox/Mailbox.h"
#include "platform/FileKeyring.h"
#include "platform/Trash.h"
#include "platform/XdgPaths.h"
#include "review/Prompts.h"
#include "review/ReviewActions.h"
#include "review/SendView.h"
#include "session/SessionStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

QByteArray screenshot(int seed)
{
    QImage image(1568, 882, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 247));
    QPainter painter(&image);
    for (int i = 0; i < 60; ++i) {
        painter.fillRect(QRect((i * 97 + seed * 31) % 1400, (i * 53 + seed * 17) % 800, 160, 40),
                         QColor((i * 40 + seed) % 255, (i * 70) % 255, 200));
        painter.drawText(QPoint((i * 61) % 1400, (i * 29) % 860), QStringLiteral("Checkout · item %1").arg(i));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP", 80);
    return bytes;
}

// A reviewer with an identity, one accepted invite and a draft of `shots`.
struct Reviewer {
    explicit Reviewer(int shots)
    {
        DeviceKeys::shared().restart(keyring);
        invite.name = QStringLiteral("Ann");
        invite.label = QStringLiteral("Shop");
        invite.inbox = base64url(QByteArray(16, 'i'));
        invite.token = base64url(QByteArray(32, 't'));
        invite.sealKey = base64url(AgreementKey::generate()->publicKey());
        invite.signKey = base64url(QByteArray(32, 's'));
        recipients.add(invite);
        prefs.setMode(AppMode::review);
        prefs.setReviewerName(QStringLiteral("Bo"));
        prefs.setCurrentInviteIdProvider([this] { return std::optional(invite.id()); });
        QDir(XdgPaths::supportDir() + "/Review").removeRecursively();
        for (int i = 0; i < shots; ++i) {
            SessionEntry entry;
            entry.note = QStringLiteral("shot %1: the price wraps").arg(i + 1);
            (void)sessions.addImage(screenshot(i), QStringLiteral("webp"), entry);
        }
        draft = *sessions.sessionHere();
        // Nobody answers there: the post starts and fails later, unseen.
        Mailbox::Config config = Mailbox::Config::standard();
        config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        Mailbox::configure(config);
        prompts.setAlertRunner([](const Prompts::Alert&, std::function<void(int)> done) { done(-1); });
    }

    QTemporaryDir dir;
    FileKeyring keyring{dir.path() + "/keys"};
    Preferences prefs{dir.path() + "/settings.ini"};
    RecipientStore recipients{dir.path() + "/Recipients.json"};
    SentStore sent{dir.path() + "/Sent.json", recipients};
    const Trash trash{};
    SessionStore sessions{prefs, Clock::system(), trash};
    Prompts prompts;
    ReviewActions actions{ReviewActions::Services{sessions, recipients, sent, prefs, prompts}};
    Invite invite;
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
