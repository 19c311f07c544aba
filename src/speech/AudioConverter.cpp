#include "speech/AudioConverter.h"


#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <type_traits>

namespace tolvan {
namespace {

// The filter's shape, in Hz: half-amplitude point, transition width and
// stop-band attenuation (dB). Scaled down when the input is slower than the
// output.
constexpr double cutoff = 7000;
constexpr double transition = 2600;
constexpr double attenuation = 45;
// Phases kept in the table; a ratio that needs more (an odd device rate)
// uses the nearest one, at most 1/2048 of an input sample off.
constexpr std::int64_t maxPhases = 1024;

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-12)
            break;
    }
    return sum;
}

// Running sums of eight lanes, two of them so the additions do not wait on
// each other; `count` is a multiple of eight. The taps past the filter's
// length are zeros and the history always holds the samples they meet.
// Built twice, for AVX2 and for the x86-64 baseline, and chosen when the
// program loads, so the build stays the same for every machine.
using Lanes = float __attribute__((vector_size(32)));

__attribute__((target_clones("avx2", "default"))) float dot(const float* in, const float* taps, int count)
{
    Lanes a = {0, 0, 0, 0, 0, 0, 0, 0}, b = a, x, y, z, w;
    int j = 0;
    for (; j + 16 <= count; j += 16) {
        std::memcpy(&x, in + j, sizeof x);
        std::memcpy(&y, taps + j, sizeof y);
        std::memcpy(&z, in + j + 8, sizeof z);
        std::memcpy(&w, taps + j + 8, sizeof w);
        a += x * y;
        b += z * w;
    }
    if (j < count) {
        std::memcpy(&x, in + j, sizeof x);
        std::memcpy(&y, taps + j, sizeof y);
        a += x * y;
    }
    const Lanes sum = a + b;
    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
}

template <typename Sample>
Sample load(const char* at)
{
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

AudioConverter::AudioConverter(AudioInput::Format input) : m_input(input)
{
    const int rate = std::max(input.sampleRate, 1);
    if (rate == outputRate)
        return;
    const std::int64_t common = std::gcd(std::int64_t(rate), std::int64_t(outputRate));
    m_up = outputRate / common;
    m_down = rate / common;

    const double scale = std::min(1.0, double(rate) / outputRate);
    const double fc = cutoff * scale / rate;         // cycles per input sample
    const double width = transition * scale / rate;  // likewise
    const double beta = 0.1102 * (attenuation - 8.7);
    const double taps = (attenuation - 8) / (2.285 * 2 * std::numbers::pi * width);
    m_halfWidth = std::max(2, int(std::ceil(taps / 2)));
    m_phases = int(std::min(m_up, maxPhases));

    const int length = 2 * m_halfWidth;
    // Rows padded with zeros to whole vectors of eight.
    m_stride = (length + 7) / 8 * 8;
    m_kernel.assign(std::size_t(m_phases) * std::size_t(m_stride), 0.f);
    const double i0beta = besselI0(beta);
    for (int phase = 0; phase < m_phases; ++phase) {
        const double fraction = double(phase) / m_phases;
        float* row = &m_kernel[std::size_t(phase) * std::size_t(m_stride)];
        double sum = 0;
        std::vector<double> values(static_cast<std::size_t>(length));
        for (int j = 0; j < length; ++j) {
            // Tap j reads input index i − halfWidth + 1 + j for an output at i + fraction.
            const double x = double(j - m_halfWidth + 1) - fraction;
            const double ratio = x / m_halfWidth;
            const double window = std::abs(ratio) >= 1 ? 0 : besselI0(beta * std::sqrt(1 - ratio * ratio)) / i0beta;
            const double arg = 2 * fc * x;
            const double sinc = arg == 0 ? 1 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            values[std::size_t(j)] = 2 * fc * sinc * window;
            sum += values[std::size_t(j)];
        }
        // Every phase passes a constant unchanged.
        for (int j = 0; j < length; ++j)
            row[j] = float(values[std::size_t(j)] / sum);
    }
    // Before the first sample the signal is taken as silence.
    m_history.assign(std::size_t(m_halfWidth), 0.f);
    m_base = -m_halfWidth;
    m_history.reserve(std::size_t(m_stride) + 8192);
}

namespace {

template <typename Sample>
float toFloat(Sample value)
{
    if constexpr (std::is_same_v<Sample, std::uint8_t>)
        return (float(value) - 128.f) * (1.f / 128.f);
    else if constexpr (std::is_same_v<Sample, std::int16_t>)
        return float(value) * (1.f / 32768.f);
    else if constexpr (std::is_same_v<Sample, std::int32_t>)
        return float(double(value) * (1.0 / 2147483648.0));
    else
        return value;
}

// Averages the channels of `count` frames into `out`; one loop per sample
// type and the common channel counts, so each compiles to straight code.
template <typename Sample>
void averageChannels(const char* data, qsizetype count, int channels, float* out)
{
    const auto at = [data](qsizetype index) { return toFloat(load<Sample>(data + index * qsizetype(sizeof(Sample)))); };
    if (channels == 1) {
        for (qsizetype f = 0; f < count; ++f)
            out[f] = at(f);
    } else if (channels == 2) {
        for (qsizetype f = 0; f < count; ++f)
            out[f] = (at(2 * f) + at(2 * f + 1)) * 0.5f;
    } else {
        const float share = 1.0f / float(channels);
        for (qsizetype f = 0; f < count; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += at(f * channels + c);
            out[f] = sum * share;
        }
    }
}

} // namespace

void AudioConverter::appendMono(QByteArrayView frames)
{
    const int channels = m_input.channels;
    const int frameBytes = m_input.bytesPerFrame();
    if (channels <= 0 || frameBytes <= 0)
        return;
    const qsizetype count = frames.size() / frameBytes;
    const std::size_t start = m_history.size();
    m_history.resize(start + std::size_t(count));
    float* out = m_history.data() + start;
    switch (m_input.sampleType) {
    case AudioInput::SampleType::uint8: averageChannels<std::uint8_t>(frames.data(), count, channels, out); break;
    case AudioInput::SampleType::int16: averageChannels<std::int16_t>(frames.data(), count, channels, out); break;
    case AudioInput::SampleType::int32: averageChannels<std::int32_t>(frames.data(), count, channels, out); break;
    case AudioInput::SampleType::float32: averageChannels<float>(frames.data(), count, channels, out); break;
    }
}

void AudioConverter::convert(QByteArrayView frames, std::vector<float>& output)
{
    if (m_halfWidth == 0) {
        // Already 16 kHz: the channels averaged are the output.
        m_history.clear();
        appendMono(frames);
        output.insert(output.end(), m_history.begin(), m_history.end());
        return;
    }
    appendMono(frames);
    resample(output);
}

void AudioConverter::resample(std::vector<float>& output)
{
    const std::int64_t available = m_base + std::int64_t(m_history.size()); // one past the newest input
    const std::int64_t whole = m_down / m_up;
    const std::int64_t fraction = m_down % m_up;
    // Room for every output this input can make, written in place and cut
    // to what was made at the end.
    const std::size_t start = output.size();
    const std::int64_t most = std::max<std::int64_t>(0, (available - m_index) * m_up / m_down + 2);
    output.resize(start + std::size_t(most));
    float* out = output.data() + start;
    float* const end = out + most;
    while (out < end) {
        // The next output sits at input position m_index + m_phase / m_up;
        // stepping it by additions keeps divisions out of the loop.
        std::int64_t index = m_index;
        std::int64_t phase = m_phase;
        if (m_up > m_phases) {
            phase = (phase * m_phases + m_up / 2) / m_up;
            if (phase == m_phases) {
                phase = 0;
                ++index;
            }
        }
        // The last sample the (padded) filter reads must be in.
        if (index + lookAhead() >= available)
            break;
        const float* in = m_history.data() + (index - m_halfWidth + 1 - m_base);
        const float* taps = &m_kernel[std::size_t(phase) * std::size_t(m_stride)];
        *out++ = dot(in, taps, m_stride);
        m_index += whole;
        m_phase += fraction;
        if (m_phase >= m_up) {
            m_phase -= m_up;
            ++m_index;
        }
    }
    output.resize(std::size_t(out - output.data()));
    // Keep what the next output still reads.
    const std::int64_t keepFrom = std::max(m_base, m_index - m_halfWidth);
    const auto drop = std::size_t(keepFrom - m_base);
    if (drop > 0) {
        m_history.erase(m_history.begin(), m_history.begin() + std::ptrdiff_t(drop));
        m_base = keepFrom;
    }
}

} // namespace tolvan
