#pragma once

#include "platform/AudioInput.h"
#include "speech/AudioConverter.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

namespace tolvan::test {

// Audio for the voice tests: interleaved float samples at a rate.
struct Sound {
    int rate = 16000;
    int channels = 1;
    std::vector<float> samples;

    std::size_t frames() const { return samples.size() / std::size_t(channels); }
};

// Reads a RIFF/WAVE file of 16-bit integer or 32-bit float PCM.
inline std::optional<Sound> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return std::nullopt;
    Sound sound;
    int format = 0, bits = 0;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray id = data.mid(at, 4);
        auto size = qsizetype(qFromLittleEndian<quint32>(data.constData() + at + 4));
        const qsizetype body = at + 8;
        // espeak-ng writes its data chunk's size as "unknown" when it streams.
        if (id == "data" && (size == 0 || size == 0x7fffffff || size == 0xffffffff || body + size > data.size()))
            size = data.size() - body;
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(data.constData() + body);
            sound.channels = qFromLittleEndian<quint16>(data.constData() + body + 2);
            sound.rate = int(qFromLittleEndian<quint32>(data.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(data.constData() + body + 14);
        } else if (id == "data") {
            if (format == 1 && bits == 16) {
                for (qsizetype i = 0; i + 2 <= size; i += 2)
                    sound.samples.push_back(float(qFromLittleEndian<qint16>(data.constData() + body + i)) / 32768.f);
            } else if (format == 3 && bits == 32) {
                for (qsizetype i = 0; i + 4 <= size; i += 4) {
                    float value;
                    std::memcpy(&value, data.constData() + body + i, 4);
                    sound.samples.push_back(value);
                }
            } else {
                return std::nullopt;
            }
            return sound;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// The engine's 11 s sample recording (16 kHz mono).
inline std::optional<Sound> jfk()
{
    return readWav(QStringLiteral(TOLVAN_JFK_WAV));
}

// espeak-ng saying `text` (22.05 kHz mono), or nothing when it cannot.
inline std::optional<Sound> speak(const QString& text, const QString& voice = QStringLiteral("en"))
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    QTemporaryDir dir;
    if (program.isEmpty() || !dir.isValid())
        return std::nullopt;
    const QString path = dir.filePath(QStringLiteral("speech.wav"));
    QProcess process;
    process.start(program, {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return readWav(path);
}

// Mono samples at `rate` as raw bytes of an input format.
inline QByteArray encode(const std::vector<float>& mono, const AudioInput::Format& format)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(mono.size()) * format.bytesPerFrame());
    for (const float value : mono) {
        for (int c = 0; c < format.channels; ++c) {
            switch (format.sampleType) {
            case AudioInput::SampleType::uint8: {
                const auto v = std::uint8_t(std::clamp(std::lround(value * 128.f) + 128, 0L, 255L));
                bytes.append(char(v));
                break;
            }
            case AudioInput::SampleType::int16: {
                const auto v = qint16(std::clamp(std::lround(value * 32767.f), -32768L, 32767L));
                bytes.append(reinterpret_cast<const char*>(&v), 2);
                break;
            }
            case AudioInput::SampleType::int32: {
                const auto v = qint32(std::clamp(std::llround(double(value) * 2147483647.0), -2147483648LL, 2147483647LL));
                bytes.append(reinterpret_cast<const char*>(&v), 4);
                break;
            }
            case AudioInput::SampleType::float32:
                bytes.append(reinterpret_cast<const char*>(&value), 4);
                break;
            }
        }
    }
    return bytes;
}

inline std::vector<float> tone(double hz, int rate, double seconds, float amplitude = 0.5f)
{
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return samples;
}

inline std::vector<float> silence(int rate, double seconds)
{
    return std::vector<float>(std::size_t(seconds * rate), 0.f);
}

inline void append(std::vector<float>& to, const std::vector<float>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Mono samples at any rate, as 16 kHz mono.
inline std::vector<float> to16k(const std::vector<float>& mono, int rate)
{
    AudioConverter converter({rate, 1, AudioInput::SampleType::float32});
    return converter.convert(QByteArrayView(reinterpret_cast<const char*>(mono.data()),
                                            qsizetype(mono.size() * sizeof(float))));
}

} // namespace tolvan::test
