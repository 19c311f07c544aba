#pragma once

#include "platform/AudioInput.h"

#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace tolvan {

// Turns what an audio input delivers (any rate, any number of interleaved
// channels, 8/16/32-bit integers or floats) into 16 kHz mono floats in −1…1.
//
// Channels are averaged. A rate other than 16 kHz goes through a windowed-
// sinc (Kaiser) low-pass with its cut-off at 7 kHz, well below the new
// Nyquist frequency, so nothing above 8 kHz folds back into speech: the
// pass band stays flat within 0.05 dB, everything above 8.3 kHz is at least
// 45 dB down. The converter keeps the samples its filter still needs, so
// the output does not depend on how the input is split into buffers; the
// newest few input samples wait for the next buffer.
class AudioConverter {
public:
    static constexpr int outputRate = 16000;

    explicit AudioConverter(AudioInput::Format input);

    const AudioInput::Format& input() const { return m_input; }

    // Appends to `output` every 16 kHz sample that the input so far makes
    // complete. `frames` holds whole frames; a trailing part frame is ignored.
    void convert(QByteArrayView frames, std::vector<float>& output);
    std::vector<float> convert(QByteArrayView frames)
    {
        std::vector<float> output;
        convert(frames, output);
        return output;
    }

    // The input samples on each side of an output sample the filter weighs;
    // 0 when the rate is already 16 kHz.
    int halfWidth() const { return m_halfWidth; }
    // How many input samples past an output's position must be in before it
    // is made: the filter's half width and its padding to whole vectors.
    int lookAhead() const { return m_stride - m_halfWidth; }

private:
    void appendMono(QByteArrayView frames);
    void resample(std::vector<float>& output);

    AudioInput::Format m_input;
    // The exact ratio: output n sits at input position n × m_down / m_up.
    std::int64_t m_up = 1;
    std::int64_t m_down = 1;
    int m_halfWidth = 0;
    int m_phases = 1;
    int m_stride = 0;            // taps per row: 2 × m_halfWidth rounded up to a multiple of 8
    std::vector<float> m_kernel; // m_phases rows of m_stride taps

    std::vector<float> m_history; // mono input; m_history[0] is input index m_base
    std::int64_t m_base = 0;
    // The next output's input position: m_index + m_phase / m_up.
    std::int64_t m_index = 0;
    std::int64_t m_phase = 0;
};

} // namespace tolvan
