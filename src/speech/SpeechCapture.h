#pragma once

#include "platform/AudioInput.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tolvan {

// Why the microphone could not be opened.
struct SpeechCaptureError {
    enum class Kind {
        noUsableInput, // no device, or none whose format can be converted
        inputFailed,   // the device refused to start; `detail` says how
    };
    Kind kind = Kind::noUsableInput;
    QString detail;

    // How a log line names it (Log::errorText): the domain and the code,
    // "SpeechCapture 1", as the failure of a system service reads.
    static QString domain() { return QStringLiteral("SpeechCapture"); }
    int code() const { return kind == Kind::noUsableInput ? 1 : 2; }
    QString message() const;
    bool operator==(const SpeechCaptureError&) const = default;
};

// Turns the default microphone into spoken phrases: converts what the
// device delivers to 16 kHz mono, cuts it into 480-sample frames, runs them
// through the voice activity detector on one worker thread ("app.tolvan.vad")
// and reports speech starts and finished phrases on the main thread.
//
// One object serves one listening period: made, started, stopped, dropped.
// Set the callbacks before start(). They are called on the main thread only,
// asynchronously, and never once the object is gone; events found before a
// stop may still arrive after stop() has returned.
class SpeechCapture : public QObject {
public:
    // `input`: the microphone to listen to (the program hands the platform's).
    explicit SpeechCapture(std::unique_ptr<AudioInput> input, QObject* parent = nullptr);
    ~SpeechCapture() override;

    // The detector reported the start of speech.
    std::function<void()> onSpeechStart;
    // A finished stretch of speech: ended at a pause, or cut at 6 s.
    std::function<void(const std::vector<float>& samples, bool endedAtPause)> onUtterance;
    // Every third frame: min(rms ÷ 0.1, 1) of the latest frame, and whether
    // a segment is open.
    std::function<void(float level, bool inSegment)> onLevel;

    // Opens the microphone. Any thread but the worker's.
    std::expected<void, SpeechCaptureError> start();

    // Ends listening: stops the microphone, lets the worker finish every
    // buffer it was handed, then resets the detector. With `flush`, returns
    // the open segment when it holds enough speech (that segment is never
    // also reported through onUtterance). Blocks until the worker is done;
    // any thread but the worker's.
    std::optional<std::vector<float>> stop(bool flush);

private:
    class Worker;

    std::unique_ptr<AudioInput> m_input;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
};

} // namespace tolvan
