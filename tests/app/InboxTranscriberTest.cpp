#include "app/InboxTranscriber.h"

#include "inbox/InboxFiles.h"
#include "inbox/InboxFixture.h"
#include "speech/DictationController.h"
#include "speech/EngineFixture.h"
#include "speech/SpeechCapture.h"
#include "speech/WhisperSpeechEngine.h"
#include "support/WaitUntil.h"

namespace tolvan {
namespace {

// The inbox's speech hook over a real dictation controller: silent while
// the model is missing, real recognition with the tiny model once it is on
// this computer.
class InboxTranscriberTest : public test::InboxTest {
protected:
    std::unique_ptr<DictationController> controller(std::unique_ptr<SpeechEngine> engine)
    {
        DictationServices services{[] { return std::unique_ptr<SpeechCapture>(); },
                                   [] { return true; },
                                   [](const QString&, const QString&) { return true; },
                                   [] {},
                                   [](const QString&, double) {},
                                   &m_clock};
        return std::make_unique<DictationController>(std::move(engine), *m_preferences, services);
    }
};

TEST_F(InboxTranscriberTest, ABrowserRecordingIsHeardOnceTheModelIsReady)
{
    const QByteArray jfk = test::contents(QStringLiteral(TOLVAN_JFK_WAV));
    ASSERT_TRUE(FeedbackInbox::wavSamples(jfk));
    test::ModelServer server;
    const QByteArray bytes = test::TinyModel().bytes();

    // No model yet: no text, at once.
    auto missing = controller(std::make_unique<WhisperSpeechEngine>(test::modelOf({}, server, "inbox-missing")));
    ASSERT_NE(missing->modelState().kind, DictationController::ModelState::Kind::ready);
    const auto none = inboxTranscriber(*missing)(*FeedbackInbox::wavSamples(jfk));
    ASSERT_TRUE(none.isFinished());
    EXPECT_FALSE(none.result());

    auto engine = std::make_unique<WhisperSpeechEngine>(test::modelOf(bytes, server, "inbox-ready"));
    test::install(engine->whisper(), server, bytes);
    auto ready = controller(std::move(engine));
    ASSERT_EQ(ready->modelState().kind, DictationController::ModelState::Kind::ready);
    FeedbackInbox::transcribe = inboxTranscriber(*ready);

    Draft draft;
    draft.extras = {{"web.json", R"({"voice": [{"image": 1, "file": "01-voice.wav"}]})"}, {"01-voice.wav", jfk}};
    const auto item = received(package(invite(), m_reviewer, draft));
    ASSERT_TRUE(test::waitUntil(
        [&] { return !m_inbox->items().isEmpty() && m_inbox->items().front().voiceDone.value_or(false); }, 120000));
    const auto entries = InboxFiles::entries(m_inbox->folder(item.id()));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.front().note.value_or(QString()).startsWith("(said aloud) ")
                || entries.front().note.value_or(QString()).contains("no words could be made out"))
        << entries.front().note.value_or(QString()).toStdString();
}

} // namespace
} // namespace tolvan
