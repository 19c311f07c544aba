// Speaking into the feedback form: problems before listening, the 8-second
// rule for segments cut for length, transcripts strictly in order through a
// scripted engine (for timing only), stop dropping what is open, and the
// tiny Whisper model hearing espeak-ng speech from a played microphone.
#include "review/FeedbackVoice.h"

#include "speech/DictationFixture.h"
#include "speech/EngineFixture.h"
#include "speech/WhisperSpeechEngine.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tolvan {
namespace {

using State = FeedbackVoice::State;
using test::LogCapture;
using test::waitUntil;

constexpr std::size_t second = 16'000;

std::vector<float> audio(double seconds)
{
    return std::vector<float>(std::size_t(seconds * double(second)), 0.1f);
}

// A feedback voice over a dictation controller; its captures play `speech`
// (silence unless told), and the test may speak for them through the last
// one made.
struct Rig {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    test::ScriptedEngine* engine = nullptr;
    bool allowed = true;
    QString startError;
    std::vector<float> speech = test::silence(16000, 0.5);
    int made = 0;
    SpeechCapture* capture = nullptr;
    QStringList delivered;
    std::unique_ptr<DictationController> dictation;
    std::unique_ptr<FeedbackVoice> voice;

    // The model's presence is read when the controller is made.
    explicit Rig(std::unique_ptr<SpeechEngine> own = nullptr, bool modelPresent = true)
    {
        if (!own) {
            auto scripted = std::make_unique<test::ScriptedEngine>();
            scripted->present = modelPresent;
            engine = scripted.get();
            own = std::move(scripted);
        }
        DictationServices services;
        services.microphoneAllowed = [] { return true; };
        services.notify = [](const QString&, const QString&) { return true; };
        services.askNotifyIfNotYet = [] {};
        services.toast = [](const QString&, double) {};
        dictation = std::make_unique<DictationController>(std::move(own), prefs, services);
        voice = std::make_unique<FeedbackVoice>(FeedbackVoice::Services{
            .makeCapture =
                [this] {
                    ++made;
                    const AudioInput::Format format{16000, 1, AudioInput::SampleType::float32};
                    auto made = std::make_unique<SpeechCapture>(
                        std::make_unique<test::FakeAudioInput>(format, test::encode(speech, format), startError));
                    capture = made.get();
                    return made;
                },
            .microphoneAllowed = [this] { return allowed; },
        });
    }
    void toggle()
    {
        voice->toggle(*dictation, [this](const QString& text) { delivered << text; });
    }
    // What the capture reports: a segment, ended at a pause or cut for length.
    void hear(double seconds, bool endedAtPause) { capture->onUtterance(audio(seconds), endedAtPause); }
};

TEST(FeedbackVoice, ProblemsLeaveItIdleWithoutListening)
{
    const struct {
        const char* name;
        bool model, allowed;
        QString startError;
        QString problem;
        int captures;
    } cases[] = {
        {"no speech model", false, true, "", FeedbackVoice::modelMissingText(), 0},
        {"the microphone is not allowed", true, false, "", FeedbackVoice::noMicrophoneText(), 0},
        {"the microphone does not start", true, true, "device busy", FeedbackVoice::noMicrophoneText(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(nullptr, c.model);
        rig.allowed = c.allowed;
        rig.startError = c.startError;
        rig.toggle();
        EXPECT_EQ(rig.voice->state(), State::idle);
        EXPECT_EQ(rig.voice->problem(), c.problem);
        EXPECT_EQ(rig.made, c.captures);
    }
    // The next toggle that starts listening clears the problem.
    Rig rig;
    rig.allowed = false;
    rig.toggle();
    rig.allowed = true;
    rig.toggle();
    EXPECT_EQ(rig.voice->state(), State::listening);
    EXPECT_EQ(rig.voice->problem(), std::nullopt);
}

TEST(FeedbackVoice, SegmentsCutForLengthWaitUntilMoreThanEightSeconds)
{
    Rig rig;
    rig.toggle();
    ASSERT_EQ(rig.voice->state(), State::listening);
    EXPECT_EQ(rig.voice->problem(), std::nullopt);
    rig.hear(6, false);
    rig.hear(2, false); // exactly 8 s: still waits
    EXPECT_TRUE(rig.engine->passes.empty());
    rig.hear(0.5, false);
    EXPECT_EQ(rig.engine->passes, (std::vector<std::size_t>{8 * second + second / 2}));
    rig.hear(3, false);
    rig.hear(1, true); // a pause sends everything pending
    ASSERT_TRUE(waitUntil([&] { return rig.engine->passes.size() == 2; }, 5000));
    EXPECT_EQ(rig.engine->passes[1], 4 * second);
    ASSERT_TRUE(waitUntil([&] { return rig.delivered.size() == 2; }, 5000));
    EXPECT_EQ(rig.delivered, (QStringList{"heard 136000", "heard 64000"}));
}

TEST(FeedbackVoice, TogglingKeepsTheLastWordsAndEndsAfterTheLastTranscript)
{
    Rig rig;
    rig.engine->holdPasses = true;
    rig.toggle();
    rig.hear(1, true);
    rig.hear(2, true);
    // One transcription at a time: the second waits for the first.
    EXPECT_EQ(rig.engine->passes.size(), 1);
    rig.toggle();
    EXPECT_EQ(rig.voice->state(), State::transcribing);
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->passes.size() == 2; }, 5000));
    EXPECT_EQ(rig.delivered, QStringList{"heard 16000"});
    EXPECT_EQ(rig.voice->state(), State::transcribing);
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return rig.voice->state() == State::idle; }, 5000));
    EXPECT_EQ(rig.delivered, (QStringList{"heard 16000", "heard 32000"}));
}

TEST(FeedbackVoice, StopDropsTheOpenSpeechButQueuedTranscriptsStillArrive)
{
    Rig rig;
    rig.engine->holdPasses = true;
    rig.toggle();
    rig.hear(1, true);
    rig.hear(3, false);
    rig.voice->stop();
    EXPECT_EQ(rig.voice->state(), State::idle);
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return !rig.delivered.isEmpty(); }, 5000));
    EXPECT_EQ(rig.delivered, QStringList{"heard 16000"});
    EXPECT_EQ(rig.engine->passes, std::vector<std::size_t>{second});

    // Stopping while transcribing leaves the state to the last transcript.
    rig.toggle();
    rig.hear(2, true);
    rig.toggle();
    rig.voice->stop();
    EXPECT_EQ(rig.voice->state(), State::transcribing);
    rig.engine->finishPasses();
    ASSERT_TRUE(waitUntil([&] { return rig.voice->state() == State::idle; }, 5000));
}

TEST(FeedbackVoice, AnEmptyTranscriptIsLoggedNotDelivered)
{
    Rig rig;
    rig.engine->textOf = [](std::size_t) { return QStringLiteral("  \n "); };
    LogCapture log;
    rig.toggle();
    rig.hear(1.5, true);
    rig.toggle();
    ASSERT_TRUE(waitUntil([&] { return rig.voice->state() == State::idle; }, 5000));
    EXPECT_TRUE(rig.delivered.isEmpty());
    EXPECT_EQ(log.entries().filter("feedback audio"), QStringList{"INFO voice: feedback audio 1.5 s → 0 chars"});
}

TEST(FeedbackVoice, TheTinyModelHearsSpokenPhrases)
{
    const auto speech = test::phrases({"The loupe is too small.", "Please make it bigger."});
    ASSERT_FALSE(speech.empty()) << "espeak-ng is needed";
    test::ModelServer server;
    const QByteArray bytes = test::TinyModel().bytes();
    auto engine = std::make_unique<WhisperSpeechEngine>(test::modelOf(bytes, server, QStringLiteral("feedback-voice")));
    test::install(engine->whisper(), server, bytes);
    Rig rig(std::move(engine));
    rig.speech = speech;
    LogCapture log;
    rig.toggle();
    ASSERT_EQ(rig.voice->state(), State::listening);
    // The waits guard against a hang only: on a busy machine the model
    // took over a minute for what it does in 12 s alone.
    ASSERT_TRUE(waitUntil([&] { return !rig.delivered.isEmpty(); }, 180'000));
    rig.toggle();
    ASSERT_TRUE(waitUntil([&] { return rig.voice->state() == State::idle; }, 180'000));
    for (const QString& text : rig.delivered)
        EXPECT_EQ(text, text.trimmed());
    EXPECT_FALSE(log.entries().filter(QRegularExpression("^INFO voice: feedback audio \\d+\\.\\d s → [1-9]\\d* chars$"))
                     .isEmpty());
}

} // namespace
} // namespace tolvan
