#include "speech/AudioConverter.h"

#include "speech/VoiceSamples.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>

namespace tolvan {
namespace {

using test::encode;
using test::tone;
using Type = AudioInput::SampleType;

double rmsOf(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// The gain in dB of a tone through the converter, measured away from both ends.
double gainDb(const AudioInput::Format& format, double hz)
{
    const float amplitude = 0.5f;
    AudioConverter converter(format);
    const std::vector<float> out = converter.convert(encode(tone(hz, format.sampleRate, 1.0, amplitude), format));
    EXPECT_GT(out.size(), 15000u);
    return 20 * std::log10(rmsOf(out, 1000, out.size() - 1000) / (amplitude / std::sqrt(2.0)));
}

TEST(AudioConverter, PassesSpeechAndStopsWhatWouldFoldBack)
{
    const struct {
        AudioInput::Format format;
        double high; // a tone above 8 kHz the format can carry
    } cases[] = {
        {{48000, 2, Type::int16}, 12000},
        {{44100, 1, Type::float32}, 12000},
        {{22050, 1, Type::int16}, 10000},
        {{96000, 1, Type::int32}, 12000},
        {{47999, 1, Type::float32}, 12000}, // an odd rate: nearest of 1024 phases
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.sampleRate);
        EXPECT_NEAR(gainDb(c.format, 1000), 0, 0.1);
        EXPECT_NEAR(gainDb(c.format, 300), 0, 0.1);
        EXPECT_LE(gainDb(c.format, c.high), -40);
    }
    // Slower than 16 kHz: up-sampled, the speech band kept.
    EXPECT_NEAR(gainDb({8000, 1, Type::uint8}, 1000), 0, 0.1);
}

TEST(AudioConverter, AveragesChannelsAndKeeps16kAsItIs)
{
    AudioConverter converter({16000, 2, Type::float32});
    const std::vector<float> interleaved{0.5f, -0.5f, 0.25f, 0.75f, -1.f, -0.5f};
    const std::vector<float> out = converter.convert(
        QByteArrayView(reinterpret_cast<const char*>(interleaved.data()), qsizetype(interleaved.size() * 4)));
    EXPECT_EQ(out, (std::vector<float>{0.f, 0.5f, -0.75f}));
    EXPECT_EQ(converter.halfWidth(), 0);
    // A part frame at the end is ignored.
    EXPECT_EQ(converter.convert(QByteArrayView("\0\0\0\0", 4)).size(), 0u);
}

TEST(AudioConverter, OutputDoesNotDependOnHowTheInputIsSplit)
{
    const AudioInput::Format format{44100, 2, Type::float32};
    std::vector<float> noise(44100);
    auto* random = QRandomGenerator::global();
    for (float& value : noise)
        value = float(random->generateDouble() * 2 - 1);
    const QByteArray bytes = encode(noise, format);

    AudioConverter whole(format);
    const std::vector<float> expected = whole.convert(bytes);
    EXPECT_NEAR(double(expected.size()), 16000.0, 40.0);

    for (int run = 0; run < 5; ++run) {
        AudioConverter split(format);
        std::vector<float> got;
        qsizetype at = 0;
        while (at < bytes.size()) {
            const qsizetype frames = qsizetype(random->bounded(1, 3000));
            const qsizetype size = std::min(frames * format.bytesPerFrame(), bytes.size() - at);
            split.convert(QByteArrayView(bytes).sliced(at, size), got);
            at += size;
        }
        EXPECT_EQ(got, expected) << run;
    }
}

TEST(AudioConverter, A48kBufferOf4096FramesGivesAbout1365Samples)
{
    const AudioInput::Format format{48000, 2, Type::int16};
    AudioConverter converter(format);
    const QByteArray buffer = encode(tone(440, 48000, 4096.0 / 48000), format);
    ASSERT_EQ(buffer.size(), 4096 * 4);
    std::size_t total = 0;
    for (int i = 0; i < 30; ++i) {
        const std::size_t count = converter.convert(buffer).size();
        // The capacity a converter would give a buffer: 4096 × 16000 ÷ 48000 + 32.
        EXPECT_LE(count, 1397u);
        if (i > 0) { // the first waits for the filter's look-ahead
            EXPECT_GE(count, 1365u);
            EXPECT_LE(count, 1366u);
        }
        total += count;
    }
    // Every output whose filter window lies inside the input is out.
    EXPECT_EQ(total, std::size_t((30 * 4096 - 1 - converter.lookAhead()) / 3 + 1));
}

} // namespace
} // namespace tolvan
