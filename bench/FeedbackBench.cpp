// Writing to the developer. Composing and sealing a message of 5000
// characters with every topic until the post has started
// (DeveloperFeedback::send on the main thread), beside
// FeedbackPackage::seal of the same text in the same run, which is that
// work but composing and starting the post. And keystrokes into the form:
// a key at the end of a full message of 5000 characters, which the limit
// check refuses, and a key and Backspace below the limit, beside the same
// two keys in a bare QPlainTextEdit. Goals: send until the post starts
// ≤ 5 ms; a keystroke at the limit ≤ 1 ms.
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
#include <QKeyEvent>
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

void press(QWidget& target, Qt::Key key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&target, &up);
}

// A form whose message holds `length` characters of the kind, the cursor
// at its end.
struct Form {
    Form(int kind, qsizetype length)
    {
        editor = view.findChild<QPlainTextEdit*>(QStringLiteral("message"));
        editor->setPlainText(DeveloperFeedback::cut(message(kind), length));
        editor->moveCursor(QTextCursor::End);
    }

    DictationController dictation{DictationController::PlatformParts{
        [] { return std::unique_ptr<AudioInput>(); }, [] { return std::unique_ptr<PermissionProbe>(); }}};
    DeveloperFeedbackView view{DeveloperFeedbackView::Services{
        .dictation = dictation, .voice = {}, .senderName = {}, .onDone = {}}};
    QPlainTextEdit* editor = nullptr;
};

// A key typed at the end of a full message: the limit check refuses it.
void KeystrokeAtTheLimit(benchmark::State& state)
{
    Form form(int(state.range(0)), 5000);
    for (auto _ : state)
        press(*form.editor, Qt::Key_X, QStringLiteral("x"));
    if (Graphemes::count(form.view.message()) != 5000)
        state.SkipWithError("the limit did not hold");
}
BENCHMARK(KeystrokeAtTheLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Below the limit (4990 characters): a key and Backspace, each inserted or
// removed by the editor, then counted, checked and shown by the form.
void KeyAndBackspaceBelowTheLimit(benchmark::State& state)
{
    Form form(int(state.range(0)), 4990);
    for (auto _ : state) {
        press(*form.editor, Qt::Key_X, QStringLiteral("x"));
        press(*form.editor, Qt::Key_Backspace, QStringLiteral("\b"));
    }
    if (Graphemes::count(form.view.message()) != 4990)
        state.SkipWithError("the message changed");
}
BENCHMARK(KeyAndBackspaceBelowTheLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same two keys in a bare QPlainTextEdit: what Qt's own editing and
// layout of the paragraph cost, beside it.
void KeyAndBackspaceInABareEditor(benchmark::State& state)
{
    QPlainTextEdit editor;
    editor.setPlainText(DeveloperFeedback::cut(message(int(state.range(0))), 4990));
    editor.moveCursor(QTextCursor::End);
    for (auto _ : state) {
        press(editor, Qt::Key_X, QStringLiteral("x"));
        press(editor, Qt::Key_Backspace, QStringLiteral("\b"));
    }
}
BENCHMARK(KeyAndBackspaceInABareEditor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
