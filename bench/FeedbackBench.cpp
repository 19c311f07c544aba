// Writing to the developer. Composing and sealing a message of 5000
// characters with every topic until the post has started
// (DeveloperFeedback::send on the main thread), beside
// FeedbackPackage::seal of the same text in the same run, which is that
// work but composing and starting the post. And one keystroke into a form
// whose message already holds 5000 characters: the insertion, the limit
// check that cuts it back, the counter and the Send state. Goals: send until
// the post starts ≤ 5 ms; a keystroke ≤ 1 ms.
#include "core/Preferences.h"
#include "exchange/AgreementKey.h"
#include "exchange/DeviceKeys.h"
#include "exchange/FeedbackPackage.h"
#include "foundation/Encodings.h"
#include "foundation/Graphemes.h"
#include "mailbox/Mailbox.h"
#include "platform/AudioInput.h"
#include "platform/PermissionProbe.h"
#include "platform/FileKeyring.h"
#include "review/DeveloperFeedback.h"
#include "review/DeveloperFeedbackView.h"
#include "speech/DictationController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace tolvan;

namespace {

// 5000 characters: plain Latin text (0), or Cyrillic with emoji, whose
// characters need the boundary finder (1).
QString message(int kind)
{
    const QString piece = kind == 0 ? QStringLiteral("The loupe hides the spot. ")
                                    : QStringLiteral("Лупа закрывает место 👨‍👩‍👧. ");
    QString text;
    while (Graphemes::count(text) < 5000)
        text += piece;
    return DeveloperFeedback::cut(text, 5000);
}

// A computer with an identity, configured to write to a developer whose
// mailbox nobody answers: the post starts and fails later, unseen.
struct Writer {
    Writer()
    {
        DeviceKeys::shared().restart(keyring);
        Mailbox::Config config = Mailbox::Config::standard();
        config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/v1"));
        config.developerKey = base64url(QByteArray(32, 'd'));
        config.developerSealKey = base64url(AgreementKey::generate()->publicKey());
        config.feedbackInbox = base64url(QByteArray(16, 'f'));
        config.supportFile = [this](const QString& path) { return dir.path() + "/Support/" + path; };
        Mailbox::configure(config);
    }

    QTemporaryDir dir;
    FileKeyring keyring{dir.path() + "/keys"};
};

void SendUntilThePostStarts(benchmark::State& state)
{
    Writer writer;
    const QString text = message(int(state.range(0)));
    for (auto _ : state) {
        QFuture<DeveloperFeedback::Result> sent = DeveloperFeedback::send(
            text, DeveloperFeedback::allTopics(), QStringLiteral("bo@example.org"), QStringLiteral("Bo"));
        state.PauseTiming();
        while (!sent.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.ResumeTiming();
    }
}
BENCHMARK(SendUntilThePostStarts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);

void SealTheSameText(benchmark::State& state)
{
    Writer writer;
    const QString text = DeveloperFeedback::compose(message(int(state.range(0))), DeveloperFeedback::allTopics(),
                                                    QStringLiteral("bo@example.org"), DeveloperFeedback::versionLine());
    const Invite to = DeveloperFeedback::recipient();
    for (auto _ : state) {
        auto sealed = FeedbackPackage::seal({}, QDir::tempPath(), QStringLiteral("Bo"), text, to,
                                            QStringLiteral("userFeedback"));
        if (!sealed)
            state.SkipWithError("not sealed");
        benchmark::DoNotOptimize(sealed);
    }
}
BENCHMARK(SealTheSameText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);

void KeystrokeAtTheLimit(benchmark::State& state)
{
    DictationController dictation(DictationController::PlatformParts{
        [] { return std::unique_ptr<AudioInput>(); }, [] { return std::unique_ptr<PermissionProbe>(); }});
    DeveloperFeedbackView view(DeveloperFeedbackView::Services{
        .dictation = dictation, .voice = {}, .senderName = {}, .onDone = {}});
    auto* editor = view.findChild<QPlainTextEdit*>(QStringLiteral("message"));
    editor->setPlainText(message(int(state.range(0))));
    editor->moveCursor(QTextCursor::End);
    for (auto _ : state) {
        // Typed at the end of a full message: inserted, then cut back.
        editor->insertPlainText(QStringLiteral("x"));
        benchmark::DoNotOptimize(view.canSend());
    }
    if (Graphemes::count(view.message()) != 5000)
        state.SkipWithError("the limit did not hold");
}
BENCHMARK(KeystrokeAtTheLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
