#pragma once

#include "core/Preferences.h"
#include "speech/DictationController.h"
#include "speech/FakeAudioInput.h"
#include "speech/ScriptedEngine.h"
#include "speech/SpeechCapture.h"
#include "speech/VoiceSamples.h"

#include <QPromise>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace tolvan::test {

// A door a worker thread waits at until the test opens it.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A microphone playing prepared 16 kHz speech, whose start and stop may be
// held at a gate, as a slow or hanging sound server would hold them.
class ScriptedInput final : public AudioInput {
public:
    struct Script {
        std::vector<float> speech;            // 16 kHz mono
        std::shared_ptr<Gate> start, stop;    // none: at once
        std::shared_ptr<std::atomic<int>> stops = std::make_shared<std::atomic<int>>(0);
    };
    explicit ScriptedInput(Script script)
        : m_script(std::move(script)),
          m_play(Format{16000, 1, SampleType::float32}, encode(m_script.speech, Format{16000, 1, SampleType::float32}))
    {
    }
    Format format() const override { return m_play.format(); }
    std::expected<void, QString> start(Buffer buffer) override
    {
        if (m_script.start)
            m_script.start->pass();
        return m_play.start(std::move(buffer));
    }
    void stop() override
    {
        if (m_script.stop)
            m_script.stop->pass();
        m_play.stop();
        ++*m_script.stops;
    }

private:
    Script m_script;
    FakeAudioInput m_play;
};

// Spoken phrases, each followed by a second of silence, at 16 kHz.
inline std::vector<float> phrases(const QStringList& texts)
{
    std::vector<float> speech;
    for (const QString& text : texts) {
        const auto spoken = speak(text);
        if (!spoken)
            return {};
        append(speech, to16k(spoken->samples, spoken->rate));
        append(speech, silence(16000, 1.0));
    }
    return speech;
}

} // namespace tolvan::test
