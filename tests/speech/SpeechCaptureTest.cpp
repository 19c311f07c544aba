#include "speech/SpeechCapture.h"

#include "core/Log.h"
#include "support/WaitUntil.h"
#include "speech/FakeAudioInput.h"
#include "speech/VoiceSamples.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

namespace tolvan {
namespace {

using test::FakeAudioInput;
using Type = AudioInput::SampleType;

constexpr int frame = 480;

// What the callbacks saw, and whether each came on the main thread.
struct Heard {
    int starts = 0;
    std::vector<std::pair<std::vector<float>, bool>> utterances;
    std::vector<std::pair<float, bool>> levels;
    bool offMainThread = false;

    void listen(SpeechCapture& capture)
    {
        const auto check = [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                offMainThread = true;
        };
        capture.onSpeechStart = [this, check] { check(), ++starts; };
        capture.onUtterance = [this, check](const std::vector<float>& samples, bool atPause) {
            check();
            utterances.emplace_back(samples, atPause);
        };
        capture.onLevel = [this, check](float level, bool inSegment) {
            check();
            levels.emplace_back(level, inSegment);
        };
    }
};

// Linear interpolation to another rate: enough to present speech as a
// device of that rate would.
std::vector<float> stretch(const std::vector<float>& samples, int from, int to)
{
    std::vector<float> out(std::size_t(double(samples.size()) * to / from));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double at = double(i) * from / to;
        const auto left = std::size_t(at);
        const double t = at - double(left);
        const float a = samples[std::min(left, samples.size() - 1)];
        const float b = samples[std::min(left + 1, samples.size() - 1)];
        out[i] = float(a + (b - a) * t);
    }
    return out;
}

// Plays `mono` at the format's rate through a capture and waits until every
// byte was handed over.
struct Played {
    FakeAudioInput* input = nullptr;
    std::unique_ptr<SpeechCapture> capture;
};
Played play(const std::vector<float>& mono, AudioInput::Format format, Heard& heard)
{
    auto input = std::make_unique<FakeAudioInput>(format, test::encode(mono, format));
    Played played{input.get(), std::make_unique<SpeechCapture>(std::move(input))};
    heard.listen(*played.capture);
    EXPECT_TRUE(played.capture->start().has_value());
    played.input->waitPlayed();
    return played;
}

TEST(SpeechCapture, ThreeSpokenPhrasesGiveThreeUtterancesAtPauses)
{
    std::vector<float> speech;
    int rate = 0;
    for (const char* phrase : {"Move the button to the left.", "Make the title bigger.", "Use a darker blue."}) {
        const auto spoken = test::speak(QString::fromUtf8(phrase));
        ASSERT_TRUE(spoken) << "espeak-ng did not speak";
        rate = spoken->rate;
        test::append(speech, spoken->samples);
        test::append(speech, test::silence(rate, 1.0));
    }
    ASSERT_EQ(rate, 22050);

    const struct {
        AudioInput::Format format;
    } devices[] = {
        {{22050, 1, Type::int16}},   // espeak's own rate
        {{48000, 2, Type::int16}},   // a common headset
        {{44100, 1, Type::float32}}, // a common built-in microphone
    };
    for (const auto& device : devices) {
        SCOPED_TRACE(device.format.sampleRate);
        Heard heard;
        Played played = play(stretch(speech, rate, device.format.sampleRate), device.format, heard);
        EXPECT_FALSE(played.capture->stop(true).has_value()); // everything ended at a pause
        ASSERT_TRUE(test::waitUntil([&] { return heard.utterances.size() >= 3; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.starts, 3);
        ASSERT_EQ(heard.utterances.size(), 3u);
        for (const auto& [samples, atPause] : heard.utterances) {
            EXPECT_TRUE(atPause);
            EXPECT_EQ(samples.size() % frame, 0u);
            EXPECT_GT(samples.size(), std::size_t(16000 / 2)); // each phrase is longer than half a second
        }
        EXPECT_FALSE(heard.offMainThread);
        EXPECT_EQ(played.input->stops(), 1);
    }
}

// 1 s of silence, then `loud` frames of a 1 kHz tone, then 200 samples that
// never make a whole frame; all at 16 kHz so frames line up with the input.
std::vector<float> burst(int loud)
{
    std::vector<float> samples = test::silence(16000, 1.0);
    test::append(samples, test::tone(1000, 16000, double(loud * frame) / 16000, 0.1f));
    test::append(samples, std::vector<float>(200, 0.05f));
    return samples;
}

TEST(SpeechCapture, StopReturnsTheOpenSegmentOnlyWhenAskedAndLongEnough)
{
    const AudioInput::Format format{16000, 1, Type::float32};
    const struct {
        int loud;
        bool flush;
        bool returned;
    } cases[] = {
        {8, true, true},
        {7, true, false},
        {8, false, false},
        {0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loud << " loud frames, flush " << c.flush);
        Heard heard;
        Played played = play(burst(c.loud), format, heard);
        const auto open = played.capture->stop(c.flush);
        ASSERT_EQ(open.has_value(), c.returned);
        if (open) {
            // 12 frames of pre-roll and the loud ones; the part frame is dropped.
            EXPECT_EQ(open->size(), std::size_t((12 + c.loud) * frame));
            EXPECT_EQ(open->back(), test::tone(1000, 16000, double(c.loud * frame) / 16000, 0.1f).back());
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(heard.utterances.empty()); // a flushed segment is not reported again
        EXPECT_EQ(heard.starts, c.loud > 0 ? 1 : 0);
    }
}

TEST(SpeechCapture, LevelComesEveryThirdFrameScaledTo01)
{
    const AudioInput::Format format{16000, 1, Type::float32};
    std::vector<float> samples(std::size_t(30 * frame), 0.05f);
    test::append(samples, std::vector<float>(std::size_t(9 * frame), 0.2f));
    Heard heard;
    Played played = play(samples, format, heard);
    played.capture->stop(false);
    ASSERT_TRUE(test::waitUntil([&] { return heard.levels.size() >= 13; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.levels.size(), 13u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(heard.levels[i].first, 0.5f, 1e-5);
        EXPECT_TRUE(heard.levels[i].second); // 0.05 is loud at the start and opens a segment
    }
    for (std::size_t i = 10; i < 13; ++i)
        EXPECT_EQ(heard.levels[i].first, 1.0f);
    EXPECT_FALSE(heard.offMainThread);
}

TEST(SpeechCapture, NothingIsCalledOnceTheCaptureIsDropped)
{
    const AudioInput::Format format{16000, 1, Type::float32};
    Heard heard;
    Played played = play(burst(40), format, heard);
    // Let the worker find everything, then drop the capture before the main
    // thread has run any of the queued callbacks.
    played.capture->stop(false);
    played.capture.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.starts, 0);
    EXPECT_TRUE(heard.levels.empty());
}

TEST(SpeechCapture, NoUsableInputIsRefused)
{
    for (const AudioInput::Format format : {AudioInput::Format{}, AudioInput::Format{0, 2, Type::int16},
                                            AudioInput::Format{48000, 0, Type::int16}}) {
        SpeechCapture capture(std::make_unique<FakeAudioInput>(format, QByteArray()));
        const auto started = capture.start();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().domain(), "SpeechCapture");
        EXPECT_EQ(started.error().code(), 1);
        EXPECT_EQ(started.error().message(), "No usable microphone input");
        // A log line names it as a system failure: domain and code.
        EXPECT_EQ(Log::errorText(started.error()), "SpeechCapture 1");
        EXPECT_FALSE(capture.stop(true));
    }
    SpeechCapture refused(std::make_unique<FakeAudioInput>(AudioInput::Format{48000, 1, Type::int16}, QByteArray(),
                                                           QStringLiteral("device busy")));
    const auto started = refused.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, SpeechCaptureError::Kind::inputFailed);
    EXPECT_EQ(started.error().detail, "device busy");
    EXPECT_EQ(Log::errorText(started.error()), "SpeechCapture 2");
}

} // namespace
} // namespace tolvan
