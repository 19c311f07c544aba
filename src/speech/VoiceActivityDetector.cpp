#include "speech/VoiceActivityDetector.h"

#include <algorithm>
#include <cmath>

namespace tolvan {

float VoiceActivityDetector::rms(const float* samples, qsizetype count)
{
    if (count <= 0)
        return 0;
    float sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / float(count));
}

float VoiceActivityDetector::noiseFloor() const
{
    if (m_history.size() < 10)
        return 0.003f;
    // The lowest tenth of the recent levels; the order in the ring does not
    // matter for a rank.
    std::vector<float> sorted = m_history;
    const auto index = std::size_t(double(sorted.size() - 1) * 0.1);
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(index), sorted.end());
    return sorted[index];
}

std::vector<VoiceActivityDetector::Event> VoiceActivityDetector::process(const float* frame, qsizetype count)
{
    m_level = rms(frame, count);
    const auto historyFrames = std::size_t(std::max(m_settings.historyFrames, 1));
    if (m_history.size() < historyFrames) {
        m_history.push_back(m_level);
    } else {
        m_history[m_historyStart] = m_level;
        m_historyStart = (m_historyStart + 1) % historyFrames;
    }
    const bool loud = m_level > std::max(2.5f * noiseFloor(), 0.004f);

    std::vector<Event> events;
    if (!m_inSegment) {
        if (!loud) {
            m_preRoll.emplace_back(frame, frame + count);
            if (m_preRoll.size() > std::size_t(std::max(m_settings.preRollFrames, 0)))
                m_preRoll.erase(m_preRoll.begin());
            return events;
        }
        m_inSegment = true;
        m_soundFrames = 1;
        m_quietRun = 0;
        m_segment.clear();
        for (const auto& quiet : m_preRoll)
            m_segment.insert(m_segment.end(), quiet.begin(), quiet.end());
        m_segment.insert(m_segment.end(), frame, frame + count);
        m_preRoll.clear();
        events.emplace_back(SpeechStarted{});
        return events;
    }

    if (loud) {
        m_soundFrames += 1;
        m_quietRun = 0;
        m_segment.insert(m_segment.end(), frame, frame + count);
    } else {
        m_quietRun += 1;
        if (m_quietRun <= m_settings.keepPauseFrames)
            m_segment.insert(m_segment.end(), frame, frame + count);
        if (m_quietRun >= m_settings.endPauseFrames) {
            if (m_soundFrames >= m_settings.minSoundFrames)
                events.emplace_back(Segment{std::move(m_segment), true});
            m_inSegment = false;
            m_segment = {};
            m_soundFrames = 0;
            m_quietRun = 0;
            return events;
        }
    }
    if (qsizetype(m_segment.size()) >= m_settings.partialSamples && m_soundFrames >= m_settings.minSoundFrames) {
        events.emplace_back(Segment{std::move(m_segment), false});
        m_segment = {};
    }
    return events;
}

} // namespace tolvan
