#include "speech/VoiceActivityDetector.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvan {
namespace {

using Detector = VoiceActivityDetector;
constexpr int frame = Detector::frameSamples;

std::vector<float> flat(float level, int samples = frame)
{
    return std::vector<float>(std::size_t(samples), level);
}

// Feeds `count` frames of one level and gathers the events with the index
// (within this call) of the frame that gave each.
struct Fed {
    std::vector<std::pair<int, Detector::Event>> events;
};
Fed feed(Detector& detector, float level, int count)
{
    Fed fed;
    const std::vector<float> samples = flat(level);
    for (int i = 0; i < count; ++i)
        for (auto& event : detector.process(samples))
            fed.events.emplace_back(i, std::move(event));
    return fed;
}

const Detector::Segment* segmentOf(const Detector::Event& event)
{
    return std::get_if<Detector::Segment>(&event);
}

TEST(VoiceActivityDetector, EightLoudFramesAndAPauseGiveOneSegmentAtThePause)
{
    Detector detector;
    EXPECT_TRUE(feed(detector, 0.001f, 30).events.empty());
    const Fed speech = feed(detector, 0.1f, 8);
    ASSERT_EQ(speech.events.size(), 1u);
    EXPECT_EQ(speech.events[0].first, 0);
    EXPECT_TRUE(std::holds_alternative<Detector::SpeechStarted>(speech.events[0].second));
    EXPECT_TRUE(detector.inSegment());

    const Fed pause = feed(detector, 0.001f, 25);
    ASSERT_EQ(pause.events.size(), 1u);
    EXPECT_EQ(pause.events[0].first, 24); // the 25th quiet frame
    const auto* segment = segmentOf(pause.events[0].second);
    ASSERT_NE(segment, nullptr);
    EXPECT_TRUE(segment->endedAtPause);
    // 12 frames of pre-roll, 8 loud, 20 kept quiet frames.
    ASSERT_EQ(segment->samples.size(), 19200u);
    EXPECT_EQ(segment->samples[12 * frame - 1], 0.001f);
    EXPECT_EQ(segment->samples[12 * frame], 0.1f);
    EXPECT_EQ(segment->samples[20 * frame - 1], 0.1f);
    EXPECT_EQ(segment->samples[20 * frame], 0.001f);
    EXPECT_FALSE(detector.inSegment());
    EXPECT_EQ(detector.soundFrames(), 0);
}

TEST(VoiceActivityDetector, TooFewLoudFramesStartSpeechButGiveNoSegment)
{
    for (const int loud : {1, 7}) {
        Detector detector;
        feed(detector, 0.001f, 30);
        const Fed speech = feed(detector, 0.1f, loud);
        ASSERT_EQ(speech.events.size(), 1u) << loud;
        EXPECT_TRUE(std::holds_alternative<Detector::SpeechStarted>(speech.events[0].second));
        EXPECT_TRUE(feed(detector, 0.001f, 25).events.empty()) << loud;
        EXPECT_FALSE(detector.inSegment());
    }
}

TEST(VoiceActivityDetector, ThresholdFollowsTheNoiseFloor)
{
    // While fewer than ten levels are known the floor is 0.003: 0.005 is
    // below 2.5 × 0.003.
    Detector early;
    EXPECT_TRUE(feed(early, 0.005f, 9).events.empty());
    EXPECT_FALSE(early.inSegment());

    // Ten quiet levels of 0.001 bring the threshold down to its minimum, 0.004.
    Detector settled;
    feed(settled, 0.001f, 10);
    EXPECT_EQ(feed(settled, 0.005f, 1).events.size(), 1u);

    // A level exactly at the threshold is quiet; only above it is loud.
    // 0.0625 and 2.5 × 0.0625 = 0.15625 are exact in binary. (The first
    // nine frames of 0.0625 are loud and open a segment; the pause of the
    // frames after them closes it.)
    Detector exact;
    feed(exact, 0.0625f, 40);
    ASSERT_FALSE(exact.inSegment());
    EXPECT_TRUE(feed(exact, 0.15625f, 1).events.empty());
    EXPECT_FALSE(exact.inSegment());
    EXPECT_EQ(feed(exact, 0.16f, 1).events.size(), 1u);
}

TEST(VoiceActivityDetector, OnlyTheLast133LevelsMakeTheFloor)
{
    // 133 levels of 0.001 then 133 of 0.003 (always quiet: below 0.004). If
    // the old levels still counted, the floor would be 0.001 and 0.006 loud;
    // over the last 133 it is 0.003 and the threshold 0.0075.
    Detector detector;
    feed(detector, 0.001f, 133);
    feed(detector, 0.003f, 133);
    EXPECT_TRUE(feed(detector, 0.006f, 1).events.empty());
    EXPECT_EQ(feed(detector, 0.008f, 1).events.size(), 1u);
}

TEST(VoiceActivityDetector, PreRollKeepsTheLastTwelveQuietFrames)
{
    Detector detector;
    for (int i = 0; i < 30; ++i)
        detector.process(flat(0.0001f * float(i + 1)));
    feed(detector, 0.1f, 8);
    const Fed pause = feed(detector, 0.0001f, 25);
    ASSERT_EQ(pause.events.size(), 1u);
    const auto& samples = segmentOf(pause.events[0].second)->samples;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(samples[std::size_t(i * frame)], 0.0001f * float(18 + i + 1)) << i;
}

TEST(VoiceActivityDetector, PausesInsideAPhraseKeepAtMostTwentyFrames)
{
    Detector detector;
    feed(detector, 0.001f, 30);
    feed(detector, 0.1f, 8);
    EXPECT_TRUE(feed(detector, 0.001f, 23).events.empty());
    EXPECT_TRUE(feed(detector, 0.2f, 8).events.empty());
    const Fed pause = feed(detector, 0.001f, 25);
    ASSERT_EQ(pause.events.size(), 1u);
    const auto& samples = segmentOf(pause.events[0].second)->samples;
    ASSERT_EQ(samples.size(), std::size_t((12 + 8 + 20 + 8 + 20) * frame));
    // Speech resumes right after the 20 kept pause frames.
    EXPECT_EQ(samples[std::size_t((12 + 8 + 20) * frame - 1)], 0.001f);
    EXPECT_EQ(samples[std::size_t((12 + 8 + 20) * frame)], 0.2f);
}

TEST(VoiceActivityDetector, LongSpeechIsHandedOutInPiecesOf96000Samples)
{
    // Speech with a short dip every eighth frame, as real speech has, so the
    // floor stays low: the dips keep the lowest tenth of the history quiet.
    Detector detector;
    feed(detector, 0.001f, 30);
    std::vector<std::pair<int, Detector::Segment>> pieces;
    int started = 0;
    for (int i = 0; i < 500; ++i) {
        const float level = i % 8 == 7 ? 0.001f : 0.1f;
        for (auto& event : detector.process(flat(level))) {
            if (auto* segment = std::get_if<Detector::Segment>(&event))
                pieces.emplace_back(i, std::move(*segment));
            else
                ++started;
        }
    }
    EXPECT_EQ(started, 1);
    ASSERT_EQ(pieces.size(), 2u);
    // The first piece holds the 12 pre-roll frames and 188 frames of speech.
    EXPECT_EQ(pieces[0].first, 187);
    EXPECT_EQ(pieces[1].first, 387);
    for (const auto& [index, piece] : pieces) {
        EXPECT_FALSE(piece.endedAtPause);
        EXPECT_EQ(piece.samples.size(), 96000u);
    }
    EXPECT_TRUE(detector.inSegment());

    // The rest comes at the pause, even when it holds only pause frames.
    const Fed pause = feed(detector, 0.001f, 25);
    ASSERT_EQ(pause.events.size(), 1u);
    const auto* rest = segmentOf(pause.events[0].second);
    EXPECT_TRUE(rest->endedAtPause);
    EXPECT_EQ(rest->samples.size(), std::size_t((500 - 388 + 20) * frame));
}

TEST(VoiceActivityDetector, AnyFrameLengthWorks)
{
    Detector detector;
    EXPECT_TRUE(detector.process(nullptr, 0).empty());
    EXPECT_EQ(detector.level(), 0.f);
    EXPECT_EQ(Detector::rms(std::vector<float>{3.f, -4.f, 0.f, 0.f}.data(), 4), 2.5f);
}

} // namespace
} // namespace tolvan
