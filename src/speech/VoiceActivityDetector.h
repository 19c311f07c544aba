#pragma once

#include <QtGlobal>

#include <variant>
#include <vector>

namespace tolvan {

// Cuts a 16 kHz mono stream, fed in frames of 480 samples (30 ms), into
// speech segments by loudness against an adaptive noise floor: no frequency
// analysis, no model.
//
// It keeps a little audio from before the onset so the first syllable is not
// clipped, keeps short pauses inside a phrase, drops the tail of long pauses,
// ends a segment after a pause of 0.75 s and hands very long speech out in
// 6 s pieces so transcription can start before the speaker stops.
//
// A plain value: copying copies the whole state. One owner calls process()
// from one thread.
class VoiceActivityDetector {
public:
    // A finished stretch of speech: ended at a pause, or a 6 s piece of a
    // segment that is still open (endedAtPause false).
    struct Segment {
        std::vector<float> samples;
        bool endedAtPause = false;
        bool operator==(const Segment&) const = default;
    };
    // A segment has just opened.
    struct SpeechStarted {
        bool operator==(const SpeechStarted&) const = default;
    };
    using Event = std::variant<Segment, SpeechStarted>;

    struct Settings {
        int historyFrames = 133;   // levels kept for the noise floor (~4 s)
        int preRollFrames = 12;    // quiet frames kept before an onset (0.36 s)
        int keepPauseFrames = 20;  // quiet frames in a row still kept in a segment (0.6 s)
        int endPauseFrames = 25;   // quiet frames in a row that end a segment (0.75 s)
        int minSoundFrames = 8;    // loud frames a segment needs to be reported (0.24 s)
        int partialSamples = 96000; // length at which an open segment is handed out (6 s)
    };

    static constexpr int frameSamples = 480;

    VoiceActivityDetector() = default;
    explicit VoiceActivityDetector(Settings settings) : m_settings(settings) {}

    // Takes one frame (any length works) and returns what happened, in
    // order: zero or one event with the standard settings.
    std::vector<Event> process(const float* frame, qsizetype count);
    std::vector<Event> process(const std::vector<float>& frame) { return process(frame.data(), qsizetype(frame.size())); }

    // The root mean square of the latest frame.
    float level() const { return m_level; }
    bool inSegment() const { return m_inSegment; }
    int soundFrames() const { return m_soundFrames; }
    const Settings& settings() const { return m_settings; }
    // The samples of the open segment so far.
    const std::vector<float>& openSegment() const { return m_segment; }

    // The root mean square of `count` samples, accumulated in single
    // precision; 0 for none.
    static float rms(const float* samples, qsizetype count);

private:
    float noiseFloor() const;

    Settings m_settings;
    std::vector<float> m_history;            // ring of recent levels, oldest at m_historyStart
    std::size_t m_historyStart = 0;
    std::vector<std::vector<float>> m_preRoll; // oldest first
    std::vector<float> m_segment;
    bool m_inSegment = false;
    int m_soundFrames = 0;
    int m_quietRun = 0;
    float m_level = 0;
};

} // namespace tolvan
