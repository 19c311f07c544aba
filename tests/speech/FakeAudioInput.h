#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>

#include <atomic>
#include <thread>

namespace tolvan::test {

// An input device that plays prepared bytes in buffers of 4096 frames from a
// thread of its own, as a real device's thread would, as fast as it can.
class FakeAudioInput final : public AudioInput {
public:
    FakeAudioInput(Format format, QByteArray bytes, QString startError = {})
        : m_format(format), m_bytes(std::move(bytes)), m_startError(std::move(startError))
    {
    }
    ~FakeAudioInput() override { stop(); }

    Format format() const override { return m_format; }

    std::expected<void, QString> start(Buffer buffer) override
    {
        if (!m_startError.isEmpty())
            return std::unexpected(m_startError);
        m_thread = std::thread([this, buffer = std::move(buffer)] {
            const qsizetype chunk = qsizetype(framesPerBuffer) * m_format.bytesPerFrame();
            for (qsizetype at = 0; at < m_bytes.size() && !m_stopping; at += chunk)
                buffer(QByteArrayView(m_bytes).sliced(at, std::min(chunk, m_bytes.size() - at)));
            m_played = true;
            m_played.notify_all();
        });
        return {};
    }

    void stop() override
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        ++m_stops;
    }

    // Blocks until every byte was handed over.
    void waitPlayed() { m_played.wait(false); }
    int stops() const { return m_stops; }

private:
    Format m_format;
    QByteArray m_bytes;
    QString m_startError;
    std::thread m_thread;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_played = false;
    std::atomic<int> m_stops = 0;
};

} // namespace tolvan::test
